/*
 * Exercises the steps that end an extraction: making links, applying recorded folder modes and
 * times, putting the user's set-aside files back, and removing the archive and journal files. The
 * fixture builds a finished journal in memory, writes it out and reloads it, so finish_extraction
 * works on what a later run would load. The link tests call create_link or create_links directly,
 * while the others run finish_extraction and then look at the disk. The last suite fails one
 * system step at a time and expects a second run from the saved journal to reach the same end
 * state.
 */
#include "core/engine/finishing.h"

#include "core/engine/replaced_files.h"
#include "core/journal/file_bytes.h"
#include "core/journal/folders_file.h"
#include "core/journal/journal_files.h"
#include "platform/fault.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

// Describes a link itself, not what it points at. A failed call marks the test as failed but still
// returns, so the caller's checks go on.
struct stat lstat_of(const fs::path& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st;
}

// A completed extraction of game.tar into out/, with its journal files.
class FinishingTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(out);
        write_file(archive, "archive");
        journal.format = "tar";
        // 7 is the byte count of the text just written. tail_start repeats it, so no archive bytes
        // lie past that point.
        journal.parts = {JournalPart{archive, 7}};
        journal.output = out;
        journal.tail_start = 7;
        journal.tail_crc = crc32_of("");
        journal.total_size = 7;
        journal.committed_len = 0;
        // A run that loads a journal with done set goes straight to finish_extraction instead of
        // planning a resume.
        journal.done = true;
    }

    // Writes the journal files as the extraction left them.
    void write_journal_files(const std::vector<Folder>& folders = {}) {
        // An empty list leaves journal.folders as it was, so a test that reuses the journal must
        // clear it. The ASSERTs return from this helper alone; the calling test carries on after a
        // failure.
        if (!folders.empty()) {
            auto text = serialize_folders(folders);
            ASSERT_TRUE(text.ok());
            ASSERT_TRUE(write_file_replacing(paths.folders, *text).ok());
            // The count is kept in the journal too, so a warning can still say how many folders
            // are affected when the folders file can't be read.
            journal.folders = Saved{folders.size(), crc32_of(*text)};
        }
        // Derived from the journal's contents, so it has to follow the change to folders and any
        // links the test has set.
        journal.version = journal_format_for(journal);
        ASSERT_TRUE(write_file_replacing(paths.tail, "").ok());
        ASSERT_TRUE(save_journal(journal, paths).ok());
    }

    // The journal as the next run reads it.
    Journal reload() {
        // EXPECT rather than ASSERT, because ASSERT can't be used in a function that returns a
        // value. A failed load gives an empty journal.
        auto loaded = load_journal(paths);
        EXPECT_TRUE(loaded.ok()) << loaded.error().full_text();
        return loaded.ok() ? loaded->journal : Journal{};
    }

    // Also holds for a test that wrote no folders file, since a path that never existed counts as
    // gone.
    bool journal_files_gone() const {
        return !fs::exists(paths.journal) && !fs::exists(paths.tail) && !fs::exists(paths.folders);
    }

    // Members are initialised in this order: out and archive are built from dir, and paths from
    // archive. Moving one above its source would read an unconstructed member.
    TempDir dir;
    fs::path out = dir / "out";
    fs::path archive = dir / "game.tar";
    JournalPaths paths = journal_paths(archive);
    Journal journal;
};

// The target of a hard link is relative to the output folder, not to the link's own folder:
// sub/copy.bin reaches out/data.bin. The folder sub is not made here, so create_link has to make
// it.
TEST_F(FinishingTest, HardLinkNamesTheExtractedFile) {
    write_file(out / "data.bin", "payload");
    ASSERT_TRUE(create_link(Link{"sub/copy.bin", "data.bin", true}, out).ok());
    EXPECT_EQ(lstat_of(out / "sub/copy.bin").st_ino, lstat_of(out / "data.bin").st_ino);
}

// EXDEV is the error link gives across file systems. The old file has 28 bytes and the payload 7,
// so a copy that failed to truncate would leave old text at the end.
TEST_F(FinishingTest, RefusedHardLinkFallsBackToACopy) {
    write_file(out / "data.bin", "payload");
    write_file(out / "copy.bin", "stale content that is longer");
    // The fault ends with the lambda, so the checks below run with link working again.
    Status made = [&] {
        platform::ScopedFault refuse("link", EXDEV);
        return create_link(Link{"copy.bin", "data.bin", true}, out);
    }();
    ASSERT_TRUE(made.ok()) << made.error().full_text();
    EXPECT_EQ(read_file(out / "copy.bin"), "payload");
    const struct stat copy = lstat_of(out / "copy.bin");
    const struct stat data = lstat_of(out / "data.bin");
    // Different inodes prove that the fallback made a second file; the modified time is expected
    // to come along with the content.
    EXPECT_NE(copy.st_ino, data.st_ino);
    EXPECT_EQ(copy.st_mtim.tv_sec, data.st_mtim.tv_sec);
}

// A symbolic link's target is stored as given, even when it leads out of the output folder or to
// nothing. An identical link already there counts as made, which lets an interrupted run be
// repeated; anything else at the path is an error and stays untouched.
TEST_F(FinishingTest, SymbolicLinksAreMadeVerbatimAndNeverReplaceAnything) {
    struct Case {
        std::string name;
        std::function<void(const fs::path&)> before;  // what is at the link's path already
        bool made;
        std::string target_after;  // the link at the path afterwards; empty: none
    };
    const std::string target = "../v2/readme.txt";
    const Case cases[] = {
        {"nothing there", [](const fs::path&) {}, true, target},
        {"the same link, from an interrupted run", [&](const fs::path& at) { fs::create_symlink(target, at); }, true,
         target},
        {"another link", [&](const fs::path& at) { fs::create_symlink(dir / "outside", at); }, false,
         (dir / "outside").string()},
        {"a file", [](const fs::path& at) { write_file(at, "user data"); }, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the previous case left at the link's path.
        fs::remove_all(out);
        fs::create_directories(out / "docs");
        const fs::path at = out / "docs/latest";
        c.before(at);
        Status made = create_link(Link{"docs/latest", target, false}, out);
        EXPECT_EQ(made.ok(), c.made) << (made.ok() ? "" : made.error().full_text());
        if (!c.made) {
            EXPECT_EQ(made.error().full_text(), at.string() + " already exists, and Vantrel does not replace a file it "
                                                              "did not create. Move it, then run the extraction again");
        }
        if (c.target_after.empty()) {
            EXPECT_EQ(read_file(at), "user data");
        } else {
            EXPECT_TRUE(S_ISLNK(lstat_of(at).st_mode));
            EXPECT_EQ(fs::read_symlink(at).string(), c.target_after);
        }
        // No case creates this path, and symlink_status doesn't follow links, so finding something
        // here would mean the dangling link had been written through.
        EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "outside")));  // nothing written through a link
    }
}

TEST_F(FinishingTest, FailedLinksAreListedTogether) {
    struct Case {
        size_t failing;
        std::string heading;
        size_t lines;
        std::string closing;
    };
    // The list stops at ten lines: with 12 failures, 10 are shown and the closing line counts the
    // other 2. A single failure has no closing line.
    const std::vector<Case> cases = {{1, "1 link could not be created:", 1, ""},
                                     {12, "12 links could not be created:", 10, "\n  and 2 more"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failing);
        std::vector<Link> links;
        for (size_t i = 0; i < c.failing; ++i) {
            // A folder in the way of every link.
            const std::string path = "in-the-way-" + std::to_string(c.failing) + "-" + std::to_string(i);
            fs::create_directories(out / path);
            // Even numbers are hard links and odd ones symbolic. Number 0 is therefore hard, as
            // the message checked below says.
            links.push_back(Link{path, "target", i % 2 == 0});
        }
        // In the second case this link still exists from the first, and is accepted because it is
        // the same link.
        links.push_back(Link{"fine", "target", false});
        Status made = create_links(links, out);
        ASSERT_FALSE(made.ok());
        const std::string text = made.error().full_text();
        EXPECT_TRUE(text.starts_with(c.heading)) << text;
        size_t count = 0;
        // A listed link starts with a newline, two spaces and a quote. The "and 2 more" line has
        // no quote, so it isn't counted.
        for (size_t at = text.find("\n  '"); at != std::string::npos; at = text.find("\n  '", at + 1)) ++count;
        EXPECT_EQ(count, c.lines);
        EXPECT_NE(text.find("'in-the-way-" + std::to_string(c.failing) +
                            "-0' (hard link to 'target'): a folder already exists at this location"),
                  std::string::npos)
            << text;
        EXPECT_TRUE(c.closing.empty() ? text.find("more") == std::string::npos : text.ends_with(c.closing)) << text;
        EXPECT_EQ(fs::read_symlink(out / "fine"), "target");  // the others are still made
    }
}

// Creating an entry in a folder changes that folder's modified time, so folder times must be set
// after the links are made. Here one link lands in a and one in a/b to show that order.
TEST_F(FinishingTest, FolderTimesAndModesAreAppliedAfterTheFiles) {
    fs::create_directories(out / "a/b");
    fs::create_directories(out / "old");
    const struct timespec old_time = lstat_of(out / "old").st_mtim;
    journal.links = {Link{"a/b/link", "x", false}, Link{"a/new-file", "x", false}};
    // The times cover a nanosecond part, a second before 1970, and a second before 1601, which is
    // skipped. The folder missing is never created, and the run must still succeed without a
    // warning.
    write_journal_files({Folder{"a", 0750, FolderTime{1'000'000'000, 250}},
                         Folder{"a/b", 0700, FolderTime{-1, 0}},
                         Folder{"old", std::nullopt, FolderTime{-11'644'473'601, 0}},
                         Folder{"missing", 0700, FolderTime{5, 0}}});
    journal = reload();

    auto finished = finish_extraction(journal, paths);
    ASSERT_TRUE(finished.ok()) << finished.error().full_text();
    EXPECT_FALSE(finished->has_value());

    // The links written into a and a/b did not disturb the recorded times.
    const struct stat a = lstat_of(out / "a");
    EXPECT_EQ(a.st_mtim.tv_sec, 1'000'000'000);
    EXPECT_EQ(a.st_mtim.tv_nsec, 250);  // to the nanosecond, as pax times give it
    EXPECT_EQ(lstat_of(out / "a/b").st_mtim.tv_sec, -1);
    const struct stat old = lstat_of(out / "old");  // before 1601: left alone
    EXPECT_EQ(old.st_mtim.tv_sec, old_time.tv_sec);
    EXPECT_EQ(old.st_mtim.tv_nsec, old_time.tv_nsec);
    // The mask can be read only by setting it, so it is set and put straight back. Recorded modes
    // are expected with the mask applied: under 077, 0750 becomes 0700.
    const mode_t mask = ::umask(022);
    ::umask(mask);
    EXPECT_EQ(a.st_mode & 07777, 0750 & ~mask);
    EXPECT_EQ(lstat_of(out / "a/b").st_mode & 07777, 0700 & ~mask);

    EXPECT_EQ(fs::read_symlink(out / "a/b/link"), "x");
    EXPECT_FALSE(fs::exists(archive));
    EXPECT_TRUE(journal_files_gone());
}

// A path recorded as a folder but now a file or a link is an error, not a warning. The journal and
// archive must stay, so the run can be resumed once the path is put right.
TEST_F(FinishingTest, FolderThatIsNotAFolderFailsTheEnd) {
    write_file(out / "f", "a file");
    fs::create_directories(dir / "elsewhere");
    fs::create_symlink(dir / "elsewhere", out / "linked");
    struct Case {
        std::string folder;
        std::string cause;
    };
    for (const Case& c : std::vector<Case>{{"f", "it is not a folder"}, {"linked", "is a link"}}) {
        SCOPED_TRACE(c.folder);
        write_journal_files({Folder{c.folder, 0700, FolderTime{5, 0}}});
        journal = reload();
        auto finished = finish_extraction(journal, paths);
        ASSERT_FALSE(finished.ok());
        const std::string text = finished.error().full_text();
        EXPECT_TRUE(text.starts_with("every file is extracted, but the permissions and time of folder '" + c.folder +
                                     "' could not be set: "))
            << text;
        EXPECT_NE(text.find(c.cause), std::string::npos) << text;
        EXPECT_TRUE(text.ends_with("\nResolve the problem, then resume the extraction to set them")) << text;
        EXPECT_TRUE(fs::exists(paths.journal));
        EXPECT_TRUE(fs::exists(archive));
    }
    // 5 is the recorded time. Finding it here would mean the link was followed and a folder
    // outside the output was changed.
    EXPECT_NE(lstat_of(dir / "elsewhere").st_mtim.tv_sec, 5);
}

// Losing the folder list costs only modes and times, so the run still completes and removes the
// journal files, and returns a warning with the count.
TEST_F(FinishingTest, UnreadableFoldersFileIsOnlyAWarning) {
    for (size_t count : {size_t{1}, size_t{2}}) {
        SCOPED_TRACE(count);
        // The previous round finished and deleted the archive, so it is written again.
        write_file(archive, "archive");
        std::vector<Folder> folders = {Folder{"a", 0700, std::nullopt}, Folder{"b", 0700, std::nullopt}};
        folders.resize(count);
        write_journal_files(folders);
        journal = reload();
        // Damaged after the reload, so that finish_extraction is the one to meet it.
        write_file(paths.folders, "damaged");
        auto finished = finish_extraction(journal, paths);
        ASSERT_TRUE(finished.ok()) << finished.error().full_text();
        ASSERT_TRUE(finished->has_value());
        const std::string counted = count == 1 ? "1 folder" : "2 folders";
        EXPECT_TRUE(finished->value().ends_with(", so " + counted + " in " + out.string() +
                                                " kept the default permissions and modified times"))
            << finished->value();
        EXPECT_TRUE(journal_files_gone());
    }
}

TEST_F(FinishingTest, KeptArchiveStaysWhileTheJournalGoes) {
    journal.keep = true;
    write_journal_files();
    journal = reload();
    auto finished = finish_extraction(journal, paths);
    ASSERT_TRUE(finished.ok()) << finished.error().full_text();
    EXPECT_EQ(read_file(archive), "archive");
    EXPECT_TRUE(journal_files_gone());
}

// The state the extraction leaves before its end steps: the user's files at
// keep and both paths moved aside, the archive's copies in place, the links
// still to make, two of them at paths whose user files are kept.
class FinishAfterCrashTest : public FinishingTest, public ::testing::WithParamInterface<bool> {
protected:
    // Runs before each attempt and rebuilds everything the last one moved or deleted, since SetUp
    // runs only once per test.
    void prepare() {
        fs::remove_all(out);
        fs::create_directories(out / "sub");
        const fs::path aside = replaced_folder_path(out);
        fs::create_directories(aside);
        write_file(aside / "notes", "user notes");
        write_file(aside / "data.txt", "user data");
        write_file(aside / "report.txt", "user report");
        write_file(out / "data.txt", "archive data");
        write_file(out / "shared.txt", "archive shared");
        write_file(archive, "archive");
        // notes is a kept path, so its link must give way to the user's file. report.txt is a both
        // path, so its link ends up as "report (2).txt". alias.txt has no conflict.
        journal.links = {Link{"notes", "notes-target", false}, Link{"report.txt", "shared.txt", true},
                         Link{"alias.txt", "shared.txt", true}};
        journal.replace = Replace{true, {"notes", "data.txt"}, {"report.txt"}};
        // write_journal_files sets this field but never clears it.
        journal.folders.reset();
        journal.folders_left = false;
        if (GetParam())
            write_journal_files({Folder{"sub", 0755, FolderTime{1'000, 0}}});
        else
            write_journal_files();
    }

    // The one end state allowed, whether the first run got through or a rerun had to complete it.
    void expect_finished_state() {
        EXPECT_EQ(read_file(out / "notes"), "user notes");
        EXPECT_EQ(read_file(out / "data.txt"), "user data");
        EXPECT_EQ(read_file(out / "report.txt"), "user report");
        EXPECT_EQ(read_file(out / "report (2).txt"), "archive shared");
        EXPECT_EQ(read_file(out / "alias.txt"), "archive shared");
        EXPECT_FALSE(fs::exists(replaced_folder_path(out)));
        EXPECT_FALSE(fs::exists(archive));
        EXPECT_TRUE(journal_files_gone());
    }
};

TEST_P(FinishAfterCrashTest, RerunKeepsTheUsersFiles) {
    for (const char* step : {"open", "rename", "unlink", "link", "symlink", "mkdir", "fsync", "sync_dir", "write"}) {
        // Past a step's last call every run succeeds; a few successes in a row
        // (an ignored failure gives one) mean the fault is no longer reached.
        int successes_in_a_row = 0;
        // If a step is called 3 times and each failure stops the run, attempts 1 to 3 fail, 4 to 7
        // succeed, and the loop ends. A later failure sets the count back to 0.
        for (int nth = 1; successes_in_a_row < 4; ++nth) {
            SCOPED_TRACE(::testing::Message() << step << " #" << nth);
            prepare();
            Journal first = reload();
            Result<std::optional<std::string>> interrupted = [&] {
                platform::ScopedFault crash(step, EIO, nth);
                return finish_extraction(first, paths);
            }();
            successes_in_a_row = interrupted.ok() ? successes_in_a_row + 1 : 0;
            if (!interrupted.ok()) {
                // The journal goes last, so a rerun always finds it.
                ASSERT_TRUE(fs::exists(paths.journal));
                // Read again from disk, so the rerun knows only what the interrupted run saved.
                Journal next = reload();
                auto rerun = finish_extraction(next, paths);
                ASSERT_TRUE(rerun.ok()) << rerun.error().full_text();
            }
            // Checked after a success too: a run that ignored the fault must not have lost
            // anything by it.
            expect_finished_state();
        }
    }
}

// Runs the whole sweep twice, with and without a folders file, as the folder step adds calls that
// can fail.
INSTANTIATE_TEST_SUITE_P(WithAndWithoutFolders, FinishAfterCrashTest, ::testing::Bool());

}  // namespace
}  // namespace vantrel
