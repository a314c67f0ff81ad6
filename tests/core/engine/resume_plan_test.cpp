/*
 * Builds a three-file tar and a journal for it, then checks which plan a resumed run gets from
 * them, or which refusal. The fixture leaves both as if c had been committed but the archive not
 * yet cut. A test then changes journal fields or the file's length and calls plan(), which reads
 * whatever the journal holds at that moment. Read must leave the archive's length alone, while
 * Extract may cut it to the committed length, so the order of calls within a test matters.
 */
#include "core/engine/resume_plan.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/engine/journal_fixture.h"
#include "support/temp_dir.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// Keeps plan order, which runs from the end of the archive to its start: with c done, the
// remaining paths come out as b, then a.
std::vector<std::string> part_paths(const ArchivePlan& plan) {
    std::vector<std::string> paths;
    for (const Part& part : plan.parts)
        for (const PlanEntry& entry : part.entries) paths.push_back(entry.path.generic_string());
    return paths;
}

// A tar of three files whose last one was extracted and committed: the journal
// says the archive ends where c begins.
class ResumePlanTest : public ::testing::Test {
protected:
    // The fresh plan serves to learn the real offsets of the three entries. Its first part is the
    // one nearest the end of the archive, hence c from parts[0] and a from parts[2].
    void SetUp() override {
        testing::make_tar(archive, {{"a", std::string(1000, 'a')}, {"b", std::string(1000, 'b')},
                                    {"c", std::string(1000, 'c')}});
        loaded = testing::start_journal(archive, dir / "out");
        auto fresh = plan_entries(archive, ArchiveUse::Read, std::nullopt, nullptr);
        ASSERT_TRUE(fresh.ok()) << fresh.error().full_text();
        ASSERT_EQ(fresh->parts.size(), 3u);
        c_start = fresh->parts[0].start;
        b_start = fresh->parts[1].start;
        a_start = fresh->parts[2].start;
        // Moves the committed end down to where c begins without touching the file, so the disk
        // still holds more than the journal accounts for.
        loaded.journal.committed_len = c_start;
        total = fs::file_size(archive);
    }

    Result<ArchivePlan> plan(ArchiveUse use) {
        return plan_resume_from_journal(loaded.journal, loaded.tail, use, std::nullopt, progress);
    }

    TempDir dir;
    fs::path archive = dir / "game.tar";
    LoadedJournal loaded;
    std::shared_ptr<ReadProgress> progress = std::make_shared<ReadProgress>();
    uint64_t a_start = 0, b_start = 0, c_start = 0, total = 0;
};

// The Read plan has to come first: the Extract plan shortens the file, and after it there would be
// no surplus left to look at.
TEST_F(ResumePlanTest, LongerArchiveIsCutBackOnlyWhenWriting) {
    {
        auto looked = plan(ArchiveUse::Read);
        ASSERT_TRUE(looked.ok()) << looked.error().full_text();
        EXPECT_EQ(fs::file_size(archive), total);
        EXPECT_EQ(part_paths(*looked), (std::vector<std::string>{"b", "a"}));
        // The plan's length stops at the committed end, while the progress total still counts the
        // surplus bytes on disk.
        EXPECT_EQ(looked->length, c_start);
        EXPECT_EQ(progress->total.load(), total);
    }
    auto written = plan(ArchiveUse::Extract);
    ASSERT_TRUE(written.ok()) << written.error().full_text();
    EXPECT_EQ(fs::file_size(archive), c_start);
    EXPECT_EQ(part_paths(*written), (std::vector<std::string>{"b", "a"}));
    EXPECT_TRUE(written->existing_outputs_own);
}

// An archive that is being consumed may have lost bytes above the committed length, as they are no
// longer needed. A kept archive must match its recorded length exactly, so one missing byte is
// enough to refuse it.
TEST_F(ResumePlanTest, ArchiveLengthAgainstTheJournal) {
    struct Case {
        bool keep;
        int64_t length_change;  // from the recorded total
        std::string refusal;    // empty: the plan is built
    };
    const std::vector<Case> cases = {
        {false, -1, ""},  // cut short above the committed length: completed to it
        {true, 0, ""},
        {true, -1, "has changed since the extraction started"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "keep " << c.keep << " change " << c.length_change);
        fs::resize_file(archive, static_cast<uint64_t>(static_cast<int64_t>(total) + c.length_change));
        loaded.journal.keep = c.keep;
        {
            // The inner scope destroys the result before the file is grown back below.
            auto result = plan(ArchiveUse::Extract);
            if (c.refusal.empty()) {
                ASSERT_TRUE(result.ok()) << result.error().full_text();
                EXPECT_EQ(result->volumes->keeps_archive, c.keep);
                // A kept archive is never cut.
                EXPECT_EQ(fs::file_size(archive), c.keep ? total : c_start);
            } else {
                ASSERT_FALSE(result.ok());
                EXPECT_EQ(result.error().full_text(),
                          archive.string() + " " + c.refusal +
                              ". Put the original archive back to resume, or run restore to discard the progress");
            }
        }
        // Growing the file fills the regained range with zeros, so c's bytes are lost after the
        // first case. Later cases still work, because they depend on the length, and b and a lie
        // below c_start, where no case cuts.
        fs::resize_file(archive, total);
    }
}

// One byte under the committed length is the nearest refused value: part of the data still to be
// extracted is gone. The second length check shows that the refusal neither cut nor extended the
// file.
TEST_F(ResumePlanTest, ShorterThanCommittedIsRefusedUntouched) {
    fs::resize_file(archive, c_start - 1);
    auto result = plan(ArchiveUse::Extract);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().full_text(),
              archive.string() + " is shorter than Vantrel left it and will not be modified");
    EXPECT_EQ(fs::file_size(archive), c_start - 1);
}

// With c committed, b is the next part. A point whose unit is b_start is passed on unchanged in
// the plan, while the same point moved to a_start is refused, since b would have to be finished
// before a.
TEST_F(ResumePlanTest, ResumePointMustNameTheNextPart) {
    loaded.journal.resume = Resume{b_start, 512, 4096, 0, std::nullopt};
    {
        auto next = plan(ArchiveUse::Read);
        ASSERT_TRUE(next.ok()) << next.error().full_text();
        ASSERT_TRUE(next->resume.has_value());
        EXPECT_EQ(*next->resume, *loaded.journal.resume);
    }
    loaded.journal.resume->unit = a_start;
    auto other = plan(ArchiveUse::Read);
    ASSERT_FALSE(other.ok());
    EXPECT_EQ(other.error().full_text(),
              "the journal of " + archive.string() +
                  " records a partially extracted file that is not the next one in the archive. The archive will "
                  "not be modified");
}

// A journal that lists only a leaves b out, although b comes next in the archive. The point at
// b_start, accepted when there is no selection, is then refused because a selection is present.
TEST_F(ResumePlanTest, SelectionFromTheJournal) {
    loaded.journal.only = std::vector<std::string>{"a"};
    {
        auto selected = plan(ArchiveUse::Read);
        ASSERT_TRUE(selected.ok()) << selected.error().full_text();
        EXPECT_EQ(part_paths(*selected), (std::vector<std::string>{"a"}));
    }
    loaded.journal.resume = Resume{b_start, 512, 4096, 0, std::nullopt};
    auto with_point = plan(ArchiveUse::Read);
    ASSERT_FALSE(with_point.ok());
    EXPECT_EQ(with_point.error().full_text(),
              "the journal of " + archive.string() +
                  " records a partially extracted file in an extraction of selected entries, which never has one. "
                  "The archive will not be modified");
}

// Without a replace record the existing outputs count as the run's own. With one, its first field
// decides: false gives false and true gives true, for the same listed path a.
TEST_F(ResumePlanTest, OutputsOwnAndCaseRecordsComeFromTheJournal) {
    struct Case {
        std::optional<Replace> replace;
        bool own;
    };
    const std::vector<Case> cases = {
        {std::nullopt, true},
        {Replace{false, {"a"}, {}}, false},
        {Replace{true, {"a"}, {}}, true},
    };
    // Set once before the loop, because the case records must reach the plan unchanged whatever
    // the replace record says.
    loaded.journal.case_folders = {"docs"};
    loaded.journal.case_beyond_ascii = true;
    for (const Case& c : cases) {
        loaded.journal.replace = c.replace;
        auto result = plan(ArchiveUse::Read);
        ASSERT_TRUE(result.ok()) << result.error().full_text();
        EXPECT_EQ(result->existing_outputs_own, c.own);
        EXPECT_EQ(result->case_state.case_folders, std::vector<fs::path>{"docs"});
        EXPECT_TRUE(result->case_state.case_beyond_ascii);
    }
}

}  // namespace
}  // namespace vantrel
