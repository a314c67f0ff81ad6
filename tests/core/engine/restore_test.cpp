// Restore of a partly extracted plain tar, end to end: an extraction paused
// after its first batch, restored into a tar that GNU tar reads with exactly
// the entries not yet extracted; a restore that stops at a failing step is
// undone by the next restore or extraction; a failed verification is undone
// at once; the undo on its own.
#include "core/engine/restore.h"

#include "core/engine/leftovers.h"
#include "core/engine/restore_undo.h"
#include "core/engine/resume_plan.h"
#include "core/journal/journal_files.h"
#include "core/session/session.h"
#include "platform/fault.h"

#include "core/engine/restore_fixture.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::result_text;
using testing::tree_state;
using testing::write_file;

using testing::file_count;
using testing::file_name;
using testing::Restore;

TEST_F(Restore, PausedTarBecomesATarOfTheEntriesNotYetExtracted) {
    make_files();
    // Existing files at two entry paths: f000 stays in the archive, f599 is extracted over.
    fs::create_directories(dest);
    write_file(dest / "f000", "mine 0");
    write_file(dest / "f599", "mine 599");
    extract_first_batch(ReplacedFiles{});
    ASSERT_TRUE(fs::exists(dest / ".vantrel-replaced" / "f000"));

    auto outcome = restore_archive(archive, dest);

    ASSERT_TRUE(outcome) << outcome.error().full_text();
    EXPECT_EQ(outcome->archive, fs::absolute(archive));
    EXPECT_EQ(outcome->destination, dest);
    EXPECT_EQ(outcome->format, "tar");
    EXPECT_EQ(outcome->entries, 90u);
    EXPECT_EQ(outcome->kept_replaced, 1u);
    EXPECT_FALSE(outcome->discarded);
    EXPECT_EQ(listing(), expected_listing());
    // The data of the remaining entries is intact, and the link joins f000's content.
    const fs::path check = dir / "check";
    fs::create_directories(check);
    ASSERT_EQ(testing::run_command("tar xf '" + archive.string() + "' -C '" + check.string() + "'"), 0);
    EXPECT_EQ(read_file(check / "f042"), "data 042\n");
    EXPECT_EQ(read_file(check / "zlink"), "data 000\n");
    // Extracted files stay; the link was not created, since it went back into the archive.
    EXPECT_EQ(read_file(dest / "f100"), "data 100\n");
    EXPECT_EQ(read_file(dest / "f599"), "data 599\n");
    EXPECT_FALSE(fs::exists(dest / "f042"));
    EXPECT_FALSE(fs::exists(dest / "zlink"));
    // The replaced file whose path is free again is back; the other stays aside.
    EXPECT_EQ(read_file(dest / "f000"), "mine 0");
    EXPECT_EQ(read_file(dest / ".vantrel-replaced" / "f599"), "mine 599");
    expect_no_journal_files();
}

TEST_F(Restore, KeptArchiveOnlyDiscardsTheProgress) {
    make_files();
    const std::string before = read_file(archive);
    fs::create_directories(dest);
    write_file(dest / "f599", "mine 599");
    extract_first_batch(ReplacedFiles{}, true);
    ASSERT_EQ(read_file(dest / "f599"), "data 599\n");

    auto outcome = restore_archive(archive, dest);

    ASSERT_TRUE(outcome) << outcome.error().full_text();
    EXPECT_TRUE(outcome->discarded);
    EXPECT_EQ(outcome->format, "tar");
    EXPECT_EQ(outcome->entries, 89u);
    EXPECT_EQ(outcome->kept_replaced, 0u);
    EXPECT_EQ(read_file(archive), before);
    // The archive can make the extracted copy again, so the user's file goes back over it.
    EXPECT_EQ(read_file(dest / "f599"), "mine 599");
    EXPECT_EQ(read_file(dest / "f100"), "data 100\n");
    EXPECT_FALSE(fs::exists(dest / ".vantrel-replaced"));
    expect_no_journal_files();
}

TEST_F(Restore, NothingReleasedLeavesTheArchiveAsItWas) {
    make_files();
    const std::string before = read_file(archive);
    auto started = start(false);
    ASSERT_TRUE(started) << started.error().full_text();
    pause = 1;
    ASSERT_TRUE(extract_in_place(request_for(std::move(*started))).paused());

    auto outcome = restore_archive(archive, dest);

    ASSERT_TRUE(outcome) << outcome.error().full_text();
    EXPECT_EQ(outcome->entries, static_cast<uint64_t>(file_count + 1));
    EXPECT_EQ(read_file(archive), before);
    expect_no_journal_files();
}

TEST_F(Restore, RefusesWhatItCannotRestore) {
    make_files();
    auto none = restore_archive(archive, std::nullopt);
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().full_text(), archive.string() + " is not partially extracted; there is nothing to restore");

    extract_first_batch();
    const std::string partly = read_file(archive);
    JournalPaths paths = journal_paths(archive);
    auto loaded = load_journal(paths);
    ASSERT_TRUE(loaded) << loaded.error().full_text();
    Journal& journal = loaded->journal;
    struct Case {
        bool stream;
        std::string message;
    };
    for (const Case& c : {Case{true, "cannot be restored: part of its compressed data may already be released"},
                          Case{false, "cannot be restored: a large entry was being extracted, and the archive space "
                                      "of its first 2.0 KB may already be released"}}) {
        journal.resume = Resume{0, 2000, 0, 0, std::nullopt};
        if (c.stream) journal.resume->stream = StreamPoint{};
        journal.version = journal_format_for(journal);
        ASSERT_TRUE(save_journal(journal, paths));
        auto refused = restore_archive(archive, dest);
        ASSERT_FALSE(refused);
        EXPECT_NE(refused.error().full_text().find(c.message), std::string::npos) << refused.error().full_text();
        EXPECT_EQ(read_file(archive), partly);
    }
}

// The step that fails, and what the next run is.
struct Interruption {
    const char* step;
    int nth;
    bool next_is_restore;
};

class RestoreInterrupted : public Restore, public ::testing::WithParamInterface<Interruption> {};

TEST_P(RestoreInterrupted, IsUndoneByTheNextRun) {
    const Interruption how = GetParam();
    make_files();
    const auto reference = tar_reference();
    extract_first_batch();
    remove_leftovers();

    {
        // The commit of the saved ranges writes once and removes a stale copy
        // once; the 2nd write is the index, the 2nd removal the journal's.
        platform::ScopedFault fault(how.step, EIO, how.nth);
        auto failed = restore_archive(archive, dest);
        ASSERT_FALSE(failed);
    }
    auto journal = journal_on_disk();
    ASSERT_TRUE(journal);
    ASSERT_TRUE(journal->restoring);
    // A failed removal comes after the index was written and verified.
    EXPECT_EQ(fs::file_size(archive) > journal->committed_len, std::string_view(how.step) == "unlink");

    if (how.next_is_restore) {
        auto outcome = restore_archive(archive, dest);
        ASSERT_TRUE(outcome) << outcome.error().full_text();
        EXPECT_EQ(listing(), expected_listing());
        expect_no_journal_files();
        return;
    }
    ExtractResult resumed = extract_again();
    ASSERT_TRUE(resumed.completed()) << result_text(resumed);
    EXPECT_EQ(tree_state(dest), reference);
    EXPECT_FALSE(fs::exists(archive));
    expect_no_journal_files();
}

INSTANTIATE_TEST_SUITE_P(Steps, RestoreInterrupted,
                         ::testing::Values(Interruption{"write", 2, true}, Interruption{"write", 2, false},
                                           Interruption{"unlink", 2, true}, Interruption{"unlink", 2, false}));

// Every platform step a restore takes fails once, in turn: the next run,
// a restore or an extraction, still ends where an uninterrupted one would.
TEST_F(Restore, AFailureAtAnyStepIsRepairedByTheNextRun) {
    make_files();
    const auto reference = tar_reference();
    extract_first_batch();
    const fs::path saved = dir / "saved";
    const std::string names = "a.tar a.tar.vantrel a.tar.vantrel-tail out";
    shell(fmt::format("mkdir '{0}' && cd .. && cp -a {1} '{0}'", saved.string(), names));
    auto put_back_state = [&] {
        shell(fmt::format("cd .. && rm -rf {1} && cp -a '{0}'/. .", saved.string(), names));
    };
    int faults = 0;
    for (const char* step : {"write", "fsync", "rename", "unlink", "ftruncate", "open"}) {
        for (int nth = 1;; ++nth) {
            SCOPED_TRACE(fmt::format("{} number {}", step, nth));
            put_back_state();
            Result<RestoreOutcome> outcome = [&] {
                platform::ScopedFault fault(step, EIO, nth);
                return restore_archive(archive, dest);
            }();
            if (outcome) {
                // The fault was never reached: this step is done.
                EXPECT_EQ(listing(), expected_listing());
                break;
            }
            ++faults;
            if (!fs::exists(journal_paths(archive).journal)) {
                // The journal's removal completes a restore; a side file left after it is only stray.
                EXPECT_EQ(listing(), expected_listing());
                continue;
            }
            if (nth % 2 == 1) {
                auto again = restore_archive(archive, dest);
                ASSERT_TRUE(again) << again.error().full_text();
                EXPECT_EQ(listing(), expected_listing());
            } else {
                ExtractResult resumed = extract_again();
                ASSERT_TRUE(resumed.completed()) << result_text(resumed);
                EXPECT_EQ(tree_state(dest), reference);
            }
            expect_no_journal_files();
        }
    }
    EXPECT_GT(faults, 6);
}

TEST_F(Restore, FailedVerificationIsUndoneAtOnce) {
    make_files();
    extract_first_batch();
    const std::string partly = read_file(archive);
    // A joining link at the path of an entry still in the archive: the restored
    // tar then lists that path twice, which its planner refuses or lists apart.
    JournalPaths paths = journal_paths(archive);
    auto loaded = load_journal(paths);
    ASSERT_TRUE(loaded);
    loaded->journal.links.push_back({"f001", "f000", true});
    ASSERT_TRUE(save_journal(loaded->journal, paths));

    auto failed = restore_archive(archive, dest);

    ASSERT_FALSE(failed);
    EXPECT_NE(failed.error().full_text().find("the restored archive failed verification ("), std::string::npos)
        << failed.error().full_text();
    EXPECT_NE(failed.error().full_text().find("and the restore was reverted. No data was lost"), std::string::npos);
    EXPECT_EQ(read_file(archive), partly);
    auto journal = journal_on_disk();
    ASSERT_TRUE(journal);
    EXPECT_FALSE(journal->restoring);
}

TEST(RestoreUndo, CutsBackAndWritesTheSavedBytes) {
    testing::TempDir dir;
    const fs::path first = dir / "a.7z";
    const fs::path journal_path = dir / "a.7z.vantrel";
    write_file(first, "NEWSTART-remaining-appended index");
    Journal journal;
    journal.format = "7z";
    journal.parts = {{first, 40}};
    journal.committed_len = 18;
    journal.restoring = std::vector<RestoreRange>{{0, {'O', 'L', 'D', '!'}}};

    // Without a record nothing is touched.
    Journal plain = journal;
    plain.restoring.reset();
    ASSERT_TRUE(undo_restore_from_journal(plain, journal_path));
    EXPECT_FALSE(fs::exists(journal_path));

    ASSERT_TRUE(undo_restore_from_journal(journal, journal_path));
    EXPECT_FALSE(journal.restoring);
    EXPECT_EQ(read_file(first), "OLD!TART-remaining");
    auto written = deserialize_journal(read_file(journal_path));
    ASSERT_TRUE(written) << written.error().full_text();
    EXPECT_FALSE(written->restoring);
    // Repeating it gives the same archive.
    journal.restoring = std::vector<RestoreRange>{{0, {'O', 'L', 'D', '!'}}};
    ASSERT_TRUE(undo_restore_from_journal(journal, journal_path));
    EXPECT_EQ(read_file(first), "OLD!TART-remaining");
}

}  // namespace
}  // namespace vantrel
