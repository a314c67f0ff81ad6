#include "core/folders/start_extraction.h"

#include "core/engine/file_time.h"
#include "core/engine/selection.h"
#include "core/journal/journal_files.h"
#include "core/session/outputs_record.h"
#include "platform/fault.h"

#include "core/engine/extraction_fixture.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using testing::write_file;

class StartExtraction : public testing::TarExtraction {
protected:
    void SetUp() override {
        TarExtraction::SetUp();
        ::setenv("XDG_STATE_HOME", (dir / "state").c_str(), 1);
    }
    void TearDown() override { ::unsetenv("XDG_STATE_HOME"); }
};

TEST_F(StartExtraction, WritesTheRecordTheJournalFilesAndFolderRecords) {
    shell("mkdir -p d/e && touch -d '2001-02-03 04:05:06 UTC' d/e && printf abc > d/e/f && printf xy > g");
    make_tar();
    auto started = start(false);
    ASSERT_TRUE(started) << started.error().full_text();
    const Journal& journal = started->journal;
    EXPECT_EQ(journal.output, dest);
    EXPECT_EQ(journal.total_size, 5u);
    EXPECT_EQ(journal.format, "tar");
    EXPECT_FALSE(journal.keep);
    EXPECT_FALSE(journal.replace.has_value());
    EXPECT_FALSE(journal.only.has_value());
    ASSERT_TRUE(journal.folders.has_value());
    EXPECT_EQ(journal.folders->count, 2u);  // d and d/e, neither in the destination yet

    auto loaded = load_journal(started->paths);
    ASSERT_TRUE(loaded) << loaded.error().full_text();
    EXPECT_EQ(loaded->journal, journal);
    auto record = load_output_record(archive);
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->record.output, dest);
}

// The record names the destination of a journal; without one it would stay
// behind for an extraction that never began.
TEST_F(StartExtraction, JournalFilesThatCannotBeWrittenLeaveNoRecord) {
    shell("printf abc > f");
    make_tar();
    const JournalPaths paths = journal_paths(archive);
    for (const fs::path& blocked : {paths.tail, paths.journal}) {
        fs::create_directories(blocked / "in-the-way");
        auto started = start(false);
        ASSERT_FALSE(started) << blocked;
        EXPECT_FALSE(load_output_record(archive).has_value()) << blocked;
        fs::remove_all(blocked);
    }
    ASSERT_TRUE(start(false));
    EXPECT_TRUE(load_output_record(archive).has_value());
}

// A disk that fills while any of the journal's files is written, before any
// commit: a lack of space that says nothing is saved, and none of the files,
// half-written ones included, left beside the archive.
TEST_F(StartExtraction, AFullDiskWhileTheJournalIsWrittenLeavesNothing) {
    shell("mkdir d && printf abc > d/f");
    make_tar();
    auto journal_files = [&] {
        std::vector<std::string> found;
        for (const auto& item : fs::directory_iterator(dir.path()))
            if (item.path().filename().string().find(".vantrel") != std::string::npos)
                found.push_back(item.path().filename().string());
        return found;
    };
    int refused = 0;
    for (const char* step : {"write", "fsync", "rename"}) {
        for (int nth = 1; nth <= 4; ++nth) {
            SCOPED_TRACE(std::string(step) + " " + std::to_string(nth));
            Result<testing::StartedExtraction> started = [&] {
                platform::ScopedFault fault(step, ENOSPC, nth);
                return start(false);
            }();
            if (started) {
                // The fault fell on a step outside the journal's files.
                ASSERT_TRUE(remove_journal_files(started->paths));
                continue;
            }
            ++refused;
            const EngineError& error = started.error();
            EXPECT_TRUE(error.is(ErrorKind::NoSpace));
            EXPECT_TRUE(error.is_disk_full());
            EXPECT_EQ(error.short_text(),
                      "not enough disk space to continue: the journal could not be written because the disk filled "
                      "up.\nNothing is saved yet; free up space and run it again: the extraction will start again "
                      "from the beginning");
            EXPECT_EQ(journal_files(), std::vector<std::string>{});
            EXPECT_FALSE(load_output_record(archive).has_value());
        }
    }
    // The tail, the folders file and the journal, each at its write, flush and rename.
    EXPECT_GE(refused, 9);
    ASSERT_TRUE(start(false));
}

TEST_F(StartExtraction, RefusesExistingFilesWithoutAChoice) {
    shell("printf 1 > a && printf 2 > b && printf 3 > c");
    make_tar();
    fs::create_directories(dest);
    const struct {
        std::vector<const char*> present;
        std::string inner;
    } cases[] = {
        {{"a"}, (dest / "a").string() + " already exists"},
        // The first in plan order, which begins at the archive's end.
        {{"b"}, (dest / "b").string() + " and 1 other file already exist"},
        {{"c"}, (dest / "c").string() + " and 2 other files already exist"},
    };
    for (const auto& c : cases) {
        for (const char* name : c.present) write_file(dest / name, "mine");
        auto started = start(false);
        ASSERT_FALSE(started);
        EXPECT_EQ(started.error().full_text(),
                  c.inner + ". Existing files are only replaced when that is requested. Move the files or choose "
                            "another destination. Nothing was modified");
        EXPECT_FALSE(fs::exists(journal_paths(archive).journal));
    }
    // A choice, even one keeping nothing, lets the extraction start and records the files.
    auto started = start(false, ReplacedFiles{});
    ASSERT_TRUE(started) << started.error().full_text();
    ASSERT_TRUE(started->journal.replace.has_value());
    EXPECT_TRUE(started->journal.replace->keep.empty());
    EXPECT_TRUE(started->journal.replace->both.empty());
}

TEST_F(StartExtraction, ASelectionIsRefusedUnlessTheArchiveIsKept) {
    shell("mkdir docs && printf 1 > docs/a && printf 2 > b");
    make_tar();
    for (bool keep : {false, true}) {
        auto plan = plan_entries(archive, ArchiveUse::Extract, std::nullopt, std::make_shared<ReadProgress>());
        ASSERT_TRUE(plan) << plan.error().full_text();
        ASSERT_TRUE(select_entries(*plan, {"docs"}));
        const JournalPaths paths = journal_paths(archive);
        auto journal = prepare_extraction(*plan, paths, dest, keep, std::nullopt);
        if (!keep) {
            ASSERT_FALSE(journal);
            EXPECT_EQ(journal.error().full_text(),
                      "only some entries are selected, and those are extracted only while the archive is kept. "
                      "Nothing was modified");
            EXPECT_FALSE(fs::exists(paths.journal));
            EXPECT_FALSE(load_output_record(archive).has_value());
        } else {
            ASSERT_TRUE(journal) << journal.error().full_text();
            EXPECT_TRUE(plan->volumes->keeps_archive);
            EXPECT_EQ(journal->only, (std::vector<std::string>{"docs"}));
        }
    }
}

PlanEntry folder_with(const char* path, uint32_t mode, uint64_t ticks) {
    return PlanEntry{path, EntryKind::Folder{}, mode, 0, FileTime::from_ticks(ticks)};
}

TEST(FolderRecords, OnlyNewFoldersInArchiveOrderWithTheLastAttributes) {
    testing::TempDir dir;
    fs::create_directories(dir / "there");
    constexpr uint64_t epoch = 116444736000000000;
    ArchivePlan plan;
    Part late;  // plan order: the archive's end first
    late.start = 900;
    late.entries = {folder_with("x", 0700, epoch + 30000000)};
    Part early;
    early.start = 100;
    early.entries = {folder_with("there", 0755, epoch), folder_with("x", 0755, epoch), folder_with("y", 0750, epoch),
                     PlanEntry{"plain", EntryKind::Folder{}, {}, 0, {}}};
    plan.parts.push_back(std::move(late));
    plan.parts.push_back(std::move(early));

    const std::vector<Folder> records = new_folder_records(plan, dir.path());
    const std::vector<Folder> expected = {
        {"x", 0700, FolderTime{3, 0}},
        {"y", 0750, FolderTime{0, 0}},
    };
    EXPECT_EQ(records, expected);
}

TEST(FolderRecords, TimesBefore1970CountNanosecondsForward) {
    constexpr uint64_t epoch = 116444736000000000;
    const struct {
        uint64_t ticks;
        FolderTime time;
    } cases[] = {
        {epoch, {0, 0}},
        {epoch - 1, {-1, 999999900}},
        {epoch - 10000000, {-1, 0}},
        {epoch + 15, {0, 1500}},
        {0, {-11644473600, 0}},
    };
    for (const auto& c : cases) EXPECT_EQ(unix_time_of(FileTime::from_ticks(c.ticks)), c.time) << c.ticks;
}

}  // namespace
}  // namespace vantrel
