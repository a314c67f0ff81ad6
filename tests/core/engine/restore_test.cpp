// Restore of a partly extracted plain tar and ZIP, end to end: an extraction
// paused after its first batch, restored into an archive that GNU tar (unzip)
// reads with exactly the entries not yet extracted; a restore that stops at a failing step is
// undone by the next restore or extraction; a failed verification is undone
// at once; the undo on its own.
#include "core/engine/restore.h"

#include "core/engine/leftovers.h"
#include "core/engine/restore_undo.h"
#include "core/engine/resume_plan.h"
#include "core/journal/journal_files.h"
#include "core/session/session.h"
#include "platform/fault.h"

#include "core/engine/extraction_fixture.h"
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

constexpr int file_count = 600;  // one batch of 512 parts, then 88 (and the hard link)

std::string file_name(int i) { return fmt::format("f{:03}", i); }

class Restore : public testing::TarExtraction {
protected:
    void SetUp() override {
        TarExtraction::SetUp();
        ::setenv("XDG_STATE_HOME", (dir / "state").c_str(), 1);
    }
    void TearDown() override {
        platform::disarm_faults();
        ::unsetenv("XDG_STATE_HOME");
    }

    // f000..f599 and, last in the archive, a hard link to f000.
    void make_files() {
        shell(fmt::format("for i in $(seq -w 0 {}); do echo \"data $i\" > f$i; done && ln f000 zlink",
                          file_count - 1));
        make_tar();
    }

    // Runs the extraction until its first batch is committed (and the archive cut unless kept).
    void extract_first_batch(const std::optional<ReplacedFiles>& replace = std::nullopt, bool keep = false) {
        auto started = start(keep, replace);
        ASSERT_TRUE(started) << started.error().full_text();
        std::atomic<int> calls{0};
        ExtractResult result = extract_in_place(request_for(std::move(*started), [&](uint64_t) {
            if (++calls == 520) pause = 1;
        }));
        ASSERT_TRUE(result.paused()) << result_text(result);
        pause = 0;
    }

    std::string listing() {
        std::string out;
        EXPECT_EQ(testing::run_command("tar tf '" + archive.string() + "' > '" + (dir / "list").string() +
                                       "' 2> '" + (dir / "list.err").string() + "'"),
                  0);
        EXPECT_EQ(read_file(dir / "list.err"), "");
        return read_file(dir / "list");
    }

    // f000..f088 and the hard link, as `tar t` prints them.
    std::string expected_listing() {
        std::string out;
        for (int i = 0; i <= 88; ++i) out += file_name(i) + "\n";
        return out + "zlink\n";
    }

    std::optional<Journal> journal_on_disk() {
        auto loaded = load_journal(journal_paths(archive));
        if (!loaded) return std::nullopt;
        return loaded->journal;
    }

    void expect_no_journal_files() {
        const JournalPaths paths = journal_paths(archive);
        EXPECT_FALSE(fs::exists(paths.journal));
        EXPECT_FALSE(fs::exists(paths.tail));
        EXPECT_FALSE(fs::exists(paths.folders));
        EXPECT_FALSE(fs::exists(dir / "state" / "Vantrel" / "outputs") &&
                     !fs::is_empty(dir / "state" / "Vantrel" / "outputs"));
    }

    // One block per file, and two entries without data.
    void make_7z() {
        archive = dir / "a.7z";
        shell(fmt::format("for i in $(seq -w 0 {}); do echo \"data $i\" > f$i; done && : > empty && mkdir emptydir && "
                          "7z a -bd -ms=off -mx=1 '{}' f* empty emptydir > /dev/null",
                          file_count - 1, archive.string()));
    }

    // The files of the batch the pause left uncommitted, which restore would
    // remove first: gone, the restore's own removals are the first ones.
    void remove_leftovers() {
        auto loaded = load_journal(journal_paths(archive));
        ASSERT_TRUE(loaded) << loaded.error().full_text();
        auto plan = plan_resume_from_journal(loaded->journal, loaded->tail, true, std::nullopt,
                                             std::make_shared<ReadProgress>());
        ASSERT_TRUE(plan) << plan.error().full_text();
        ASSERT_TRUE(scan_output_tree(*plan, dest, true));
    }

    // What a later extract does: the session undoes an interrupted restore, then resumes.
    ExtractResult extract_again() {
        auto resolved = resolve_journal_paths(archive);
        if (!resolved) return ExtractResult{std::move(resolved).error()};
        auto session = open_session(resolved->first, resolved->second, dest, std::nullopt, true, std::nullopt,
                                    std::make_shared<ReadProgress>());
        if (!session) return ExtractResult{std::move(session).error()};
        auto* resumed = std::get_if<Session::Resume>(&session->value);
        if (!resumed) return ExtractResult{error_msg_static("not a resumed session")};
        if (Status clean = scan_output_tree(resumed->plan, dest, false); !clean)
            return ExtractResult{std::move(clean).error()};
        ExtractRequest request;
        request.plan = std::move(resumed->plan);
        request.journal = std::move(resumed->journal);
        request.paths = resolved->second;
        request.pause = &pause;
        return extract_in_place(std::move(request));
    }
};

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

TEST_F(Restore, PausedZipBecomesAZipOfTheEntriesNotYetExtracted) {
    archive = dir / "a.zip";
    shell(fmt::format("for i in $(seq -w 0 {}); do echo \"data $i\" > f$i; done && zip -q -X '{}' f*", file_count - 1,
                      archive.string()));
    const std::string whole = read_file(archive);
    extract_first_batch();
    const uint64_t cut = fs::file_size(archive);
    ASSERT_LT(cut, whole.size());

    auto outcome = restore_archive(archive, dest);

    ASSERT_TRUE(outcome) << outcome.error().full_text();
    EXPECT_EQ(outcome->format, "zip");
    EXPECT_EQ(outcome->entries, 88u);
    // The entries' bytes are where they were; only the new index follows them.
    EXPECT_EQ(read_file(archive).substr(0, cut), whole.substr(0, cut));
    const std::string test = (dir / "test").string();
    ASSERT_EQ(testing::run_command("unzip -tq '" + archive.string() + "' > '" + test + "'"), 0) << read_file(test);
    ASSERT_EQ(testing::run_command("unzip -Z1 '" + archive.string() + "' > '" + test + "'"), 0);
    std::string names;
    for (int i = 0; i < file_count - 512; ++i) names += file_name(i) + "\n";
    EXPECT_EQ(read_file(test), names);
    EXPECT_EQ(read_file(dest / "f599"), "data 599\n");
    EXPECT_FALSE(fs::exists(dest / "f000"));
    expect_no_journal_files();
}

TEST_F(Restore, Paused7zBecomesA7zOfTheBlocksNotYetExtracted) {
    make_7z();
    const std::string whole = read_file(archive);
    extract_first_batch();
    const uint64_t cut = fs::file_size(archive);

    auto outcome = restore_archive(archive, dest);

    ASSERT_TRUE(outcome) << outcome.error().full_text();
    EXPECT_EQ(outcome->format, "7z");
    EXPECT_EQ(outcome->entries, 89u);
    // The packed data is where it was; the start header and the appended header are new.
    EXPECT_EQ(read_file(archive).substr(32, cut - 32), whole.substr(32, cut - 32));
    const std::string out = (dir / "test").string();
    ASSERT_EQ(testing::run_command("7z t '" + archive.string() + "' > '" + out + "'"), 0) << read_file(out);
    ASSERT_EQ(testing::run_command("7z l -slt '" + archive.string() + "' | sed -n 's/^Path = f/f/p' > '" + out + "'"),
              0);
    std::string names;
    for (int i = 0; i <= 88; ++i) names += file_name(i) + "\n";
    EXPECT_EQ(read_file(out), names);
    fs::create_directories(dir / "check");
    ASSERT_EQ(testing::run_command("7z x -bd -o'" + (dir / "check").string() + "' '" + archive.string() + "' > /dev/null"),
              0);
    EXPECT_EQ(read_file(dir / "check" / "f077"), "data 077\n");
    EXPECT_TRUE(fs::is_directory(dest / "emptydir"));
    expect_no_journal_files();
}

TEST_F(Restore, Stopped7zRestoreIsUndoneByteForByte) {
    make_7z();
    extract_first_batch();
    remove_leftovers();
    const std::string partly = read_file(archive);
    {
        platform::ScopedFault fault("unlink", EIO, 2);  // the journal's removal, after the index is verified
        ASSERT_FALSE(restore_archive(archive, dest));
    }
    ASSERT_NE(read_file(archive).substr(0, 32), partly.substr(0, 32));
    auto loaded = load_journal(journal_paths(archive));
    ASSERT_TRUE(loaded) << loaded.error().full_text();
    ASSERT_TRUE(loaded->journal.restoring);
    ASSERT_EQ(loaded->journal.restoring->size(), 1u);

    ASSERT_TRUE(undo_restore_from_journal(loaded->journal, journal_paths(archive).journal));

    EXPECT_EQ(read_file(archive), partly);
    auto after = load_journal(journal_paths(archive));
    ASSERT_TRUE(after);
    EXPECT_FALSE(after->journal.restoring);
}

TEST_F(Restore, ZipRestoreStoppedAfterItsIndexIsUndoneByTheNextExtraction) {
    archive = dir / "a.zip";
    shell(fmt::format("for i in $(seq -w 0 {}); do echo \"data $i\" > f$i; done && zip -q -X '{}' f*", file_count - 1,
                      archive.string()));
    fs::create_directories(dir / "ref");
    ASSERT_EQ(testing::run_command("unzip -q '" + archive.string() + "' -d '" + (dir / "ref").string() + "'"), 0);
    extract_first_batch();
    remove_leftovers();
    const std::string partly = read_file(archive);
    {
        platform::ScopedFault fault("unlink", EIO, 2);  // the journal's removal, after the index is verified
        ASSERT_FALSE(restore_archive(archive, dest));
    }
    ASSERT_GT(fs::file_size(archive), partly.size());

    ExtractResult resumed = extract_again();

    ASSERT_TRUE(resumed.completed()) << result_text(resumed);
    for (int i = 0; i < file_count; ++i)
        ASSERT_EQ(read_file(dest / file_name(i)), read_file(dir / "ref" / file_name(i))) << file_name(i);
    EXPECT_FALSE(fs::exists(archive));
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
