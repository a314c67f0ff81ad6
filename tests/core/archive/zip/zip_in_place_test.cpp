// ZIPs extracted in place end to end: a split set opened from its .z01 part
// and a self-extracting file whose offsets ignore its stub. Both pause once
// the first batch has cut the archive's end (its index with it) and resume
// from the journal and the saved tail to the source files.
#include "core/archive/classifier.h"
#include "core/engine/archive_plan.h"
#include "core/engine/driver.h"
#include "core/engine/leftovers.h"
#include "core/engine/resume_plan.h"
#include "core/folders/start_extraction.h"
#include "core/journal/journal_files.h"
#include "core/journal/journal_paths.h"

#include "zip_fixtures.h"

#include <gtest/gtest.h>

#include <atomic>

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using namespace zip_fixtures;

struct Extraction {
    fs::path first;  // the archive as the user names it
    fs::path dest;
    std::atomic<uint8_t> pause{0};

    ExtractResult run(ArchivePlan plan, Journal journal, JournalPaths paths, bool pause_after_first_cut) {
        ExtractRequest request;
        request.plan = std::move(plan);
        request.journal = std::move(journal);
        request.paths = std::move(paths);
        request.pause = &pause;
        // A pause asked for once the first batch has been committed and cut.
        if (pause_after_first_cut) request.on_archive_left = [this](uint64_t) { pause = 1; };
        return extract_in_place(std::move(request));
    }

    // `names`: an older rule plans as a Vantrel from before the newer rules did.
    ExtractResult start_and_pause(ZipNameRule names = ZipNameRule::HostBytes) {
        auto plan = names == ZipNameRule::HostBytes
                        ? plan_entries(first, ArchiveUse::Extract, std::nullopt, std::make_shared<ReadProgress>())
                        : plan_by_rule(names);
        if (!plan) return ExtractResult{std::move(plan).error()};
        JournalPaths paths = journal_paths(first);
        auto journal = prepare_extraction(*plan, paths, dest, false, std::nullopt);
        if (!journal) return ExtractResult{std::move(journal).error()};
        return run(std::move(*plan), std::move(*journal), paths, true);
    }

    Result<ArchivePlan> plan_by_rule(ZipNameRule names) {
        auto volumes = std::make_shared<VolumeSet>(VT_TRY(discover_volumes(first, ArchiveUse::Extract)));
        const uint64_t total = recorded_length(volumes->list());
        OpenHints hints;
        hints.zip_names = names;
        OpenedArchive opened = VT_TRY(open_archive_plan(volumes, hints, std::nullopt));
        ArchivePlan plan = VT_TRY(check_archive_layout(std::move(volumes), std::move(opened), total));
        VT_TRY(check_plan_entries(plan));
        return plan;
    }

    ExtractResult resume() {
        JournalPaths paths = journal_paths(first);
        auto loaded = load_journal(paths);
        if (!loaded) return ExtractResult{std::move(loaded).error()};
        auto plan = plan_resume_from_journal(loaded->journal, loaded->tail, ArchiveUse::Extract, std::nullopt,
                                             std::make_shared<ReadProgress>());
        if (!plan) return ExtractResult{std::move(plan).error()};
        if (Status clean = scan_output_tree(*plan, dest, false); !clean) return ExtractResult{std::move(clean).error()};
        pause = 0;
        return run(std::move(*plan), std::move(loaded->journal), std::move(paths), false);
    }
};

std::string outcome(const ExtractResult& result) {
    if (result.completed()) return "completed";
    if (result.paused()) return "paused";
    return result.error()->full_text();
}

TEST(ZipInPlace, PausedAfterTheIndexIsCutAndResumedToTheSourceFiles) {
    testing::TempDir dir;
    // More files than one batch takes, so the first batch ends the run.
    ASSERT_EQ(testing::run_command("cd '" + dir.path().string() +
                                   "' && mkdir src && for i in $(seq -w 0 529); do head -c 200 /dev/urandom > "
                                   "src/f$i; done && zip -q -s 64k -r set.zip src && zip -q -r plain.zip src && "
                                   "head -c 5000 /dev/urandom > stub && cat stub plain.zip > sfx.zip"),
              0);
    for (const char* name : {"set.z01", "sfx.zip"}) {
        SCOPED_TRACE(name);
        Extraction x{dir / name, dir / (std::string(name) + ".out")};
        ExtractResult paused = x.start_and_pause();
        ASSERT_TRUE(paused.paused()) << outcome(paused);
        if (std::string_view(name) == "set.z01") {
            EXPECT_FALSE(fs::exists(dir / "set.zip"));  // the part holding the index is gone
        } else {
            EXPECT_LT(fs::file_size(dir / name), fs::file_size(dir / "plain.zip"));
        }

        ExtractResult resumed = x.resume();
        ASSERT_TRUE(resumed.completed()) << outcome(resumed);
        size_t files = 0;
        for (const auto& entry : fs::directory_iterator(dir / "src")) {
            ++files;
            EXPECT_EQ(testing::read_file(x.dest / "src" / entry.path().filename()), testing::read_file(entry.path()))
                << entry.path();
        }
        EXPECT_EQ(files, 530u);
        EXPECT_FALSE(fs::exists(dir / name));
        EXPECT_FALSE(fs::exists(journal_paths(dir / name).journal));
    }
}

// Info-ZIP on Unix stores names unflagged: UTF-8 ones, and others as their
// bytes. A journal records how its names were read; one without the record of
// a newer rule (written before it) resumes under the names it was started
// with, not under new ones.
TEST(ZipInPlace, AResumeReadsTheNamesByTheRuleItsJournalWasStartedWith) {
    testing::TempDir dir;
    ASSERT_EQ(testing::run_command("cd '" + dir.path().string() +
                                   "' && mkdir -p 'src/\xc3\xbc' 'src/\xff' && echo odd > 'src/\xff/g' && "
                                   "for i in $(seq -w 0 529); do echo $i > \"src/\xc3\xbc/f$i\"; done && "
                                   "find src | sort | zip -q names.zip -@"),
              0);
    const fs::path utf8_folder = "src/\xc3\xbc";
    const fs::path cp437_folder = "src/\xe2\x94\x9c\xe2\x95\x9d";  // the two bytes of U+00FC in CP437
    const fs::path bytes_folder = "src/\xff";
    const fs::path cp437_ff_folder = "src/\xc2\xa0";  // 0xFF in CP437
    struct Case {
        const char* what;
        ZipNameRule started_with;
        uint32_t format;  // the journal's
        fs::path folder;  // where every f file lands
        fs::path not_made;
        fs::path odd_folder;  // where g lands
        fs::path odd_not_made;
    };
    const Case cases[] = {
        {"this version's journal", ZipNameRule::HostBytes, 11, utf8_folder, cp437_folder, bytes_folder,
         cp437_ff_folder},
        {"a journal of the Unix rule", ZipNameRule::Unix, 10, utf8_folder, cp437_folder, cp437_ff_folder,
         bytes_folder},
        {"an older version's journal", ZipNameRule::FlagOnly, 8, cp437_folder, utf8_folder, cp437_ff_folder,
         bytes_folder},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::copy_file(dir / "names.zip", dir / "work.zip", fs::copy_options::overwrite_existing);
        Extraction x{dir / "work.zip", dir / "out"};
        fs::remove_all(x.dest);
        ExtractResult paused = x.start_and_pause(c.started_with);
        ASSERT_TRUE(paused.paused()) << outcome(paused);
        auto journal = load_journal(journal_paths(x.first));
        ASSERT_TRUE(journal) << journal.error().full_text();
        EXPECT_EQ(journal->journal.version, c.format);
        ASSERT_TRUE(fs::exists(x.dest / c.folder / "f529"));  // the first batch, from the archive's end

        ExtractResult resumed = x.resume();
        ASSERT_TRUE(resumed.completed()) << outcome(resumed);
        EXPECT_EQ(testing::read_file(x.dest / c.folder / "f000"), "000\n");  // first in the archive
        EXPECT_EQ(testing::read_file(x.dest / c.odd_folder / "g"), "odd\n");
        EXPECT_FALSE(fs::exists(x.dest / c.not_made));
        EXPECT_FALSE(fs::exists(x.dest / c.odd_not_made));
    }
}

}  // namespace
}  // namespace vantrel
