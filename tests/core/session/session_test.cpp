/*
 * Opens sessions on a small tar in a temporary folder and checks which kind comes back: new,
 * resume, finished or a refusal with its exact message. The outcome depends on what lies on disk
 * beforehand, namely the journal, the record that this computer chose the output folder, and the
 * archive itself, so the tests set these up through the fixture and then call `open`. An open
 * session holds the archive, so it has to go out of scope before the same archive can be opened
 * again. Further tests call the helpers for selections, volumes, folder names and journal paths
 * directly. The password loop runs against a scripted prompt and a scripted attempt instead of
 * real encryption.
 */
#include "core/session/session.h"

#include "core/journal/journal_files.h"
#include "core/session/outputs_record.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/engine/journal_fixture.h"
#include "core/engine/plan_fixture.h"
#include "support/temp_dir.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::write_file;

// Googletest builds a new fixture object for each test, so every test gets its own folder, archive
// and journal paths.
class SessionTest : public ::testing::Test {
protected:
    // State kept under XDG_STATE_HOME lands inside the temporary folder, so records neither touch
    // the user's own state nor leak from one test to the next.
    void SetUp() override {
        ::setenv("XDG_STATE_HOME", (dir / "state").c_str(), 1);
        testing::make_tar(archive, {{"docs/a.txt", "alpha"}, {"docs/b.txt", "beta"}});
    }
    void TearDown() override { ::unsetenv("XDG_STATE_HOME"); }

    // With no arguments this extracts everything into whatever folder the session picks. A
    // destination that is absent and one that is present but empty are different inputs: the first
    // selects a default, the second is an error.
    Result<Session> open(std::optional<fs::path> destination = std::nullopt, ArchiveUse use = ArchiveUse::Extract,
                         std::optional<std::vector<std::string>> selection = std::nullopt) {
        return open_session(archive, paths, std::move(destination), selection, use, std::nullopt,
                            std::make_shared<ReadProgress>());
    }

    // A journal of an extraction into `output` that this computer started.
    LoadedJournal started(const fs::path& output, JournalStart start = {}) {
        // Journal and output record are written as a pair, because a journal without the record is
        // refused unless the caller names the folder again. Tests about a lacking record call
        // `testing::start_journal` directly instead.
        LoadedJournal loaded = testing::start_journal(archive, output, std::move(start));
        EXPECT_TRUE(write_output_record(Record{archive, output}).ok());
        return loaded;
    }

    // Tests change fields such as `done` or `restoring` after the journal was started, and the
    // format version depends on the contents, so it is worked out again before each save. A failed
    // ASSERT here leaves only this helper; the calling test carries on.
    void save(Journal journal) {
        journal.version = journal_format_for(journal);
        ASSERT_TRUE(save_journal(journal, paths).ok());
    }

    // Declaration order matters: members are initialised top to bottom, `archive` and
    // `default_folder` are built from `dir`, and `paths` is built from `archive`.
    TempDir dir;
    fs::path archive = dir / "game.tar";
    // Must agree with what `default_output_folder` derives from the archive: beside it, with the
    // `.tar` ending dropped.
    fs::path default_folder = dir / "game";
    JournalPaths paths = journal_paths(archive);
};

TEST_F(SessionTest, NoJournalStartsNewIntoTheDefaultFolderWritingNothing) {
    // Taken before the first open, so the comparison below catches any file or folder that opening
    // alone would create.
    const auto before = testing::tree_snapshot(dir.path());
    {
        // The inner block ends this session and releases the archive; without it the opens further
        // down would be refused as second writers.
        auto session = open();
        ASSERT_TRUE(session.ok()) << session.error().full_text();
        ASSERT_TRUE(session->is_new());
        EXPECT_EQ(std::get<Session::New>(session->value).destination, default_folder);
        EXPECT_EQ(session->plan()->parts.size(), 2u);
        // Compared while the session is still alive, so even a file that is deleted again on
        // closing would show up.
        EXPECT_EQ(testing::tree_snapshot(dir.path()), before);
        // The session holds the archive: a second writer is refused.
        EXPECT_FALSE(open().ok());
    }

    {
        // A relative destination is resolved against the current directory, not against the
        // archive's folder.
        auto named = open(fs::path("relative-out"));
        ASSERT_TRUE(named.ok()) << named.error().full_text();
        EXPECT_EQ(std::get<Session::New>(named->value).destination, fs::current_path() / "relative-out");
    }
    // An empty path does not fall back to the default folder; it fails while being made absolute.
    auto empty = open(fs::path());
    ASSERT_FALSE(empty.ok());
    EXPECT_EQ(empty.error().full_text(), "cannot make an empty path absolute");
}

// A recorded journal with a matching output record resumes without the caller naming a folder, and
// the destination comes from the journal.
TEST_F(SessionTest, JournalResumesIntoItsOwnFolder) {
    started(default_folder);
    // A stale temporary copy of the journal from a crashed commit is no obstacle.
    write_file(fs::path(paths.journal.string() + ".tmp"), "{\"half");
    auto session = open();
    ASSERT_TRUE(session.ok()) << session.error().full_text();
    ASSERT_TRUE(session->is_resume());
    auto& resume = std::get<Session::Resume>(session->value);
    EXPECT_EQ(resume.journal.output, default_folder);
    EXPECT_EQ(resume.plan.parts.size(), 2u);
    // Saves through the journal the session handed out, with the stale `.tmp` still lying beside
    // it, so the leftover must not block a later commit either.
    EXPECT_TRUE(save_journal(resume.journal, paths).ok());
}

// A journal alone is not enough to resume: the folder it names must either be recorded on this
// computer or be named again by the caller. Naming a different folder never redirects an
// extraction that has begun.
TEST_F(SessionTest, RecordedOutputMustBeChosenOnThisComputer) {
    struct Case {
        const char* name;
        // Selects the folder written into the journal, which is independent of the folder passed
        // to `open`.
        bool default_output;  // else dir/elsewhere
        bool record;
        std::optional<std::string> given;  // relative to dir
        std::string refusal;               // empty: resumes
    };
    const std::string elsewhere = (dir / "elsewhere").string();
    const std::string game = default_folder.string();
    const std::string a = archive.string();
    // The two refusals without a record differ by folder: the default one is reported as having no
    // record of the start, any other as not chosen on this computer. Both spell out the command
    // that continues. In "named again" the trailing slash of `elsewhere/` must not count as a
    // difference from the recorded `elsewhere`.
    const std::vector<Case> cases = {
        {"recorded default", true, true, std::nullopt, ""},
        {"no record, default", true, false, std::nullopt,
         a + " was partially extracted to " + game +
             ", but this computer has no record of starting that extraction. If you started it, continue it by "
             "naming the folder again: vantrel extract \"" + a + "\" -o \"" + game + "\". Nothing was modified"},
        {"no record, other folder", false, false, std::nullopt,
         a + " was partially extracted to " + elsewhere +
             ", a folder not chosen on this computer. If you started that extraction, continue it by naming the "
             "folder again: vantrel extract \"" + a + "\" -o \"" + elsewhere + "\". Nothing was modified"},
        {"named again", false, false, "elsewhere/", ""},
        {"another folder named", true, true, "elsewhere",
         "this archive is already partially extracted to " + game + ". Complete or restore that extraction first"},
        // File names are bytes here: letter case counts.
        {"case differs", true, true, "Game",
         "this archive is already partially extracted to " + game + ". Complete or restore that extraction first"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Uses the bare helper, since `started` would write the output record in every case and
        // hide the ones that lack it.
        LoadedJournal loaded = testing::start_journal(archive, c.default_output ? default_folder : dir / "elsewhere");
        // The record outlives the journal files removed at the end of each round. The first case
        // writes one, so the second must delete it explicitly or it would resume.
        if (c.record)
            ASSERT_TRUE(write_output_record(Record{archive, loaded.journal.output}).ok());
        else
            remove_output_record(archive);
        std::optional<fs::path> given;
        if (c.given) given = dir / *c.given;
        auto session = open(given);
        if (c.refusal.empty()) {
            ASSERT_TRUE(session.ok()) << session.error().full_text();
            EXPECT_TRUE(session->is_resume());
        } else {
            ASSERT_FALSE(session.ok());
            EXPECT_EQ(session.error().full_text(), c.refusal);
            // A refusal has to leave the journal in place, otherwise the progress it describes
            // could no longer be continued.
            EXPECT_TRUE(fs::exists(paths.journal));
        }
        // Clears the journal so that the next case starts from none; the session itself is
        // released at the end of the loop body.
        ASSERT_TRUE(remove_journal_files(paths).ok());
    }
}

// Crosses the journal's flags with the presence of the archive. A finished extraction opens as
// Finished whether or not the archive still exists, while an unfinished one needs it back.
TEST_F(SessionTest, JournalStatesDecideTheSession) {
    struct Case {
        const char* name;
        bool done;
        bool keep;
        bool volume_gone;
        std::string refusal;  // empty: Finished
        // Read only when `refusal` is empty: true expects Resume, false expects Finished.
        bool resumes = false;
    };
    const std::string a = archive.string();
    const std::string j = paths.journal.string();
    // Both refusals name the journal to delete for giving up the progress, but the wording depends
    // on `keep`, because an extraction that keeps its archive never removes it by itself.
    const std::vector<Case> cases = {
        {"not done, volume present", false, false, false, "", true},
        {"done, volume present", true, false, false, ""},
        {"done, volume gone", true, false, true, ""},
        {"not done, volume gone", false, false, true,
         a + " was moved or deleted before the extraction was complete. Put it back to resume, or delete " + j +
             " to discard the progress"},
        {"kept, volume gone", false, true, true,
         a + " was moved or deleted during an extraction that keeps it. Put it back to resume, or delete " + j +
             " to discard the progress"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Rebuilt each round, because the "volume gone" cases delete the archive and starting a
        // journal needs it.
        testing::make_tar(archive, {{"docs/a.txt", "alpha"}, {"docs/b.txt", "beta"}});
        JournalStart start;
        start.keep = c.keep;
        LoadedJournal loaded = started(default_folder, std::move(start));
        loaded.journal.done = c.done;
        // A part starting at or past `committed_len` counts as extracted, as the volume test
        // further down shows, so 0 leaves nothing to do and fits a journal marked done.
        if (c.done) loaded.journal.committed_len = 0;
        save(loaded.journal);
        // Deleted only after the journal was started and saved, so the journal still describes the
        // archive that is now absent.
        if (c.volume_gone) fs::remove(archive);

        auto session = open();
        if (!c.refusal.empty()) {
            ASSERT_FALSE(session.ok());
            EXPECT_EQ(session.error().full_text(), c.refusal);
            EXPECT_TRUE(fs::exists(paths.journal) && fs::exists(paths.tail));  // progress kept
        } else {
            ASSERT_TRUE(session.ok()) << session.error().full_text();
            EXPECT_EQ(session->is_resume(), c.resumes);
            EXPECT_EQ(session->is_finished(), !c.resumes);
        }
        ASSERT_TRUE(remove_journal_files(paths).ok());
    }
}

// A journal with `restoring` set belongs to a half-done restore. Opening with `ArchiveUse::Read`
// must not go on from that state, so the message points to the two commands that can.
TEST_F(SessionTest, InterruptedRestoreIsRefusedWhenOnlyLooking) {
    LoadedJournal loaded = started(default_folder);
    loaded.journal.restoring = std::vector<RestoreRange>{RestoreRange{0, {1, 2}}};
    save(loaded.journal);
    auto session = open(std::nullopt, ArchiveUse::Read);
    ASSERT_FALSE(session.ok());
    EXPECT_EQ(session.error().full_text(),
              "a restore of this archive was interrupted. Run restore again to complete it, or run extract to resume "
              "the extraction");
}

// A resume may name entries only if the first run recorded a selection containing each of them.
TEST_F(SessionTest, ResumeSelectionMustBeRecorded) {
    Journal journal;
    // A default journal has no `only` list, which stands for every entry, so even a plain `docs`
    // is refused rather than narrowing the extraction.
    EXPECT_EQ(check_resume_selection(journal, {"docs"}).error().full_text(),
              "this archive is partially extracted with every entry selected. Resume it without choosing entries, "
              "or run restore first. Nothing was modified");
    journal.only = std::vector<std::string>{"docs/a.txt", "docs/b.txt"};
    // Names are normalised before the lookup: `./docs\a.txt` loses its `./` and its backslash
    // becomes a slash, giving the recorded `docs/a.txt`. Naming one of the two recorded entries is
    // enough.
    EXPECT_TRUE(check_resume_selection(journal, {"./docs\\a.txt"}).ok());
    // `docs` is the folder of both recorded entries, yet it is refused: a name has to match a
    // recorded one, not merely contain it. The message quotes the name that failed, not the valid
    // one before it.
    EXPECT_EQ(check_resume_selection(journal, {"docs/a.txt", "docs"}).error().full_text(),
              "this archive is partially extracted with other entries selected, and 'docs' is not one of them. "
              "Resume it without choosing entries to finish those, or run restore first. Nothing was modified");
}

// Whether an absent volume matters depends on what is still to be extracted, not on the absence
// alone.
TEST_F(SessionTest, LaterVolumeStillNeededWhenTheFirstIsGone) {
    Journal journal;
    // Three parts of 100 bytes start at offsets 0, 100 and 200 of the joined archive.
    journal.parts = {JournalPart{dir / "b.7z.001", 100}, JournalPart{dir / "b.7z.002", 100},
                     JournalPart{dir / "b.7z.003", 100}};
    write_file(dir / "b.7z.003", "x");
    journal.committed_len = 200;  // .003 starts at 200: extracted already
    // Parts .001 and .002 are absent, but the only one present starts at 200, which is not below
    // `committed_len`, so nothing on disk still waits for them.
    EXPECT_TRUE(check_volumes_present(journal).ok());
    // Part .002 starts at 100, below 200, so it still holds data to extract, and that data cannot
    // be reached without .001.
    write_file(dir / "b.7z.002", "x");
    EXPECT_EQ(check_volumes_present(journal).error().full_text(),
              (dir / "b.7z.001").string() + " was moved or deleted during the extraction, but " +
                  (dir / "b.7z.002").string() +
                  " and the rest of the archive still need it. Put it back to resume. Nothing was modified");
    // With `keep` set this check passes although .001 is still absent. Opening a session refuses a
    // kept extraction whose archive is gone with a message of its own, as the table of journal
    // states shows.
    journal.keep = true;
    EXPECT_TRUE(check_volumes_present(journal).ok());
}

// Known archive and volume endings are removed, including stacked ones: `game.zip.001` loses
// `.001`, then `.zip`. Otherwise `-extract` is appended, because a folder called `notes` could not
// exist beside the file `notes`. Volume endings need enough digits: `.001` and `.z01` count, `.01`
// and `.z1` do not. A name that would be left empty or only dots, such as `.zip`, is kept whole
// too.
TEST(DefaultOutputFolder, NamesTheFolderAfterTheArchive) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"game.zip", "game"},           {"x.tar.gz", "x"},           {"a.part1.rar", "a"},
        {"b.7z.001", "b"},              {"game.zip.001", "game"},    {"game.z01", "game"},
        {"Game.Part01.RAR", "Game"},    {"movie.tar.gz", "movie"},   {"setup.exe", "setup"},
        {"disk.iso", "disk.iso-extract"}, {"notes", "notes-extract"}, {".zip", ".zip-extract"},
        {"data.01", "data.01-extract"}, {"old.z1", "old.z1-extract"}, {"s.tar.zst", "s"},
        {"t.tbz2", "t"},                {"a.b.part.rar", "a.b.part"}, {"...zip", "...zip-extract"},
    };
    for (const auto& [name, folder] : cases) {
        EXPECT_EQ(default_output_folder(fs::path("/srv/in") / name), fs::path("/srv/in") / folder) << name;
    }
    // A bare file name has no parent folder, so the result stays relative and gains no `./`.
    EXPECT_EQ(default_output_folder("game.zip"), fs::path("game"));
}

// Builds a plan that exists only in memory. The volumes are called `/in/a.7z.001`, `/in/a.7z.002`
// and so on, with start and size 0, which is enough for code that looks only at names and counts
// and opens no file.
ArchivePlan plan_of(std::vector<Part> parts, size_t volumes) {
    ArchivePlan plan;
    plan.parts = std::move(parts);
    auto list = std::make_shared<VolumeList>();
    for (size_t i = 0; i < volumes; ++i) list->push_back(Volume{fmt::format("/in/a.7z.{:03}", i + 1), 0, 0});
    plan.volumes = std::make_shared<VolumeSet>();
    plan.volumes->volumes = list;
    return plan;
}

TEST(SessionNames, DisplayNameAndSingleTopLevelName) {
    // The display name is the first volume's file name without its folder. Three volumes give "+2"
    // because the first one is already named.
    EXPECT_EQ(archive_display_name(plan_of({}, 1)), "a.7z.001");
    EXPECT_EQ(archive_display_name(plan_of({}, 3)), "a.7z.001 (+2 more parts)");

    using testing::plan_parts;
    struct Case {
        std::vector<Part> parts;
        bool single;
    };
    // True only if all entries share one first path component. The comparison is by exact bytes,
    // so `Docs` and `docs` are two names; a lone file counts as its own top-level name, and an
    // empty plan has none.
    const std::vector<Case> cases = {
        {plan_parts({{"docs/a", EntryKind::File{}}, {"docs/b", EntryKind::File{}}}), true},
        {plan_parts({{"docs/a", EntryKind::File{}}, {"readme", EntryKind::File{}}}), false},
        {plan_parts({{"readme", EntryKind::File{}}}), true},
        {plan_parts({{"Docs/a", EntryKind::File{}}, {"docs/b", EntryKind::File{}}}), false},
        {{}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(single_top_level_name(plan_of(c.parts, 1)), c.single);
}

// Returns the absolute path of the first volume together with the journal paths derived from it.
// The journal sits beside the archive, with `.vantrel` added to the full file name.
TEST(ResolveJournalPaths, AbsoluteFirstVolume) {
    auto resolved = resolve_journal_paths("some/game.tar");
    ASSERT_TRUE(resolved.ok());
    EXPECT_EQ(resolved->first, fs::current_path() / "some/game.tar");
    EXPECT_EQ(resolved->second.journal, fs::current_path() / "some/game.tar.vantrel");
    auto empty = resolve_journal_paths("");
    ASSERT_FALSE(empty.ok());
    // The path is quoted between "resolving " and the colon, so an empty one leaves just a space
    // there.
    EXPECT_EQ(empty.error().full_text(), "resolving : cannot make an empty path absolute");
}

// A prompt that answers from a script and records what it was asked.
class ScriptedPrompt final : public PasswordPrompt {
public:
    explicit ScriptedPrompt(std::vector<std::optional<std::string>> answers) : answers_(std::move(answers)) {}
    // The question is logged before it is answered, so `asked.size()` is the number of this
    // question and the answer sits at that number minus one. Once the script runs out, nullopt
    // plays a user who gives up, so a loop that asks too often ends instead of hanging and shows
    // up in `asked`.
    std::optional<std::string> ask_password(bool previous_wrong) override {
        asked.push_back(previous_wrong);
        if (asked.size() > answers_.size()) return std::nullopt;
        return answers_[asked.size() - 1];
    }
    void slow_check_notice(const Part&, uint64_t) override {}
    // One flag per question, telling whether the loop said that the previous password was wrong.
    std::vector<bool> asked;

private:
    std::vector<std::optional<std::string>> answers_;
};

// Attempts that need the password "right": none given is PasswordNeeded,
// "broken" fails with an I/O error, any other is wrong.
struct Attempts {
    std::vector<std::optional<std::string>> tried;
    // The test for an absent password must come first, since the comparisons after it dereference
    // the optional.
    Result<Session> operator()(const std::optional<std::string>& password) {
        tried.push_back(password);
        if (!password) return password_needed();
        if (*password == "broken") return io_error(EIO);
        if (*password != "right") return wrong_password();
        return Session{Session::Finished{}};
    }
};

// The loop tries the initial password, then asks for as long as the failure is about the password.
// On giving up, the last such failure is the result: PasswordNeeded if none was ever tried,
// WrongPassword after a bad one.
TEST(PasswordLoop, AsksUntilTheRightPasswordOrTheUserGivesUp) {
    struct Case {
        const char* name;
        std::optional<std::string> initial;
        std::vector<std::optional<std::string>> answers;
        std::vector<bool> asked;
        std::optional<ErrorKind> error;
        // Set only when the password came from the prompt. In "right at once" the caller supplied
        // it, so the accept callback must stay silent.
        std::optional<std::string> accepted;
    };
    // In "needed, wrong, right" the first attempt has no password, so the question carries false;
    // "bad" fails, so the next carries true; "right" succeeds and is reported once.
    const std::vector<Case> cases = {
        {"right at once", "right", {}, {}, std::nullopt, std::nullopt},
        {"wrong then right", "wrong", {"right"}, {true}, std::nullopt, "right"},
        {"needed then right", std::nullopt, {"right"}, {false}, std::nullopt, "right"},
        {"needed, wrong, right", std::nullopt, {"bad", "right"}, {false, true}, std::nullopt, "right"},
        {"gives up at once", std::nullopt, {std::nullopt}, {false}, ErrorKind::PasswordNeeded, std::nullopt},
        {"gives up after a wrong one", "bad", {std::nullopt}, {true}, ErrorKind::WrongPassword, std::nullopt},
        // An I/O error while proving is that error, never a wrong password.
        {"read error", "broken", {}, {}, ErrorKind::Io, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedPrompt prompt(c.answers);
        Attempts attempts;
        ReadProgress progress;
        // Starts at non-zero values so that the checks for 0 at the end prove a reset. They apply
        // to each outcome, including success at the first attempt and the I/O error.
        progress.count = 10;
        progress.total = 20;
        std::vector<std::string> accepted;
        auto result = run_password_loop(std::ref(attempts), c.initial, prompt, &progress,
                                        [&](const std::string& p) { accepted.push_back(p); });
        EXPECT_EQ(prompt.asked, c.asked);
        EXPECT_EQ(result.ok(), !c.error.has_value());
        if (c.error) {
            EXPECT_TRUE(result.error().is(*c.error));
        }
        EXPECT_EQ(accepted, c.accepted ? std::vector<std::string>{*c.accepted} : std::vector<std::string>{});
        EXPECT_EQ(progress.count.load(), 0u);
        EXPECT_EQ(progress.total.load(), 0u);
    }
}

// With nothing encrypted, the session opens without a question, a proof or an accepted password.
TEST_F(SessionTest, PasswordLoopOverAnUnencryptedArchiveProvesNothing) {
    ScriptedPrompt prompt({});
    bool proved = false;
    auto progress = std::make_shared<ReadProgress>();
    auto session = open_session_with_password(
        archive, paths, std::nullopt, std::nullopt, ArchiveUse::Extract, std::nullopt, prompt, progress,
        [](const std::string&) { FAIL() << "no password was accepted"; },
        [&](ArchivePlan&) {
            // Reports a wrong password if it is ever called, so an unneeded proof would show in
            // `proved` and also lead to a question.
            proved = true;
            return Status(wrong_password());
        });
    ASSERT_TRUE(session.ok()) << session.error().full_text();
    EXPECT_TRUE(session->is_new());
    EXPECT_FALSE(proved);
    EXPECT_TRUE(prompt.asked.empty());
    EXPECT_EQ(progress->total.load(), 0u);
}

}  // namespace
}  // namespace vantrel
