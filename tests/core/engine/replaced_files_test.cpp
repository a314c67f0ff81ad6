/*
 * Follows a user's existing files through an extraction that would overwrite them.
 * plan_replaced_files lists the archive paths already present, and build_replace_record combines
 * that list with the user's decision. move_existing_files_aside then moves the files into
 * .vantrel-replaced and commits the journal, and settle_replaced_files puts back what the user
 * keeps once the archive's copies are written. Faults armed by step name break off a move or a
 * settling, and the same call is then made again to show that it resumes. Snapshots of the folder
 * tree show where nothing may change.
 */
#include "core/engine/replaced_files.h"

#include "core/journal/file_bytes.h"
#include "plan_fixture.h"
#include "platform/fault.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using testing::plan_parts;
using testing::read_file;
using testing::tree_snapshot;
using testing::write_file;

const EntryKind File{EntryKind::File{}};
const EntryKind Folder{EntryKind::Folder{}};
const EntryKind Symlink{EntryKind::Symlink{}};

// Turns success into a fixed text, so one EXPECT_EQ covers both outcomes and a wrong refusal shows
// its whole message.
std::string refusal(const Status& st) { return st.ok() ? "(passed)" : st.error().full_text(); }

TEST(NumberedName, StemAndExtension) {
    struct Case {
        const char* name;
        unsigned n;
        const char* expected;
    };
    // The number goes before the last dot: "data.tar.gz" splits into "data.tar" and ".gz". A name
    // without a dot, with only a leading one, or ".." itself has no extension and gets the number
    // at its end. "..x" splits at its second dot, so the stem "." gives ". (2).x".
    const Case cases[] = {
        {"report.txt", 2, "report (2).txt"}, {".profile", 2, ".profile (2)"},
        {"data.tar.gz", 2, "data.tar (2).gz"}, {"notes", 2, "notes (2)"},
        {"notes", 10, "notes (10)"},         {"trailing.", 3, "trailing (3)."},
        {"..", 2, ".. (2)"},                 {"..x", 2, ". (2).x"},
        {"a.b c.d e", 4, "a.b c (4).d e"},
    };
    for (const Case& c : cases) EXPECT_EQ(numbered_name(c.name, c.n), c.expected) << c.name;
}

// A nested .vantrel-replaced does not clash with the working folder, which sits directly below the
// destination. The match at the top level ignores case, because on a file system that folds case
// the two names would be one folder.
TEST(FindReplacedFolderEntry, FirstComponentOnly) {
    auto first = plan_parts({{"docs/.vantrel-replaced", File}, {".VANTREL-Replaced/readme.txt", File}});
    std::vector<PlanEntry> entries = {first[0].entries[0], first[1].entries[0]};
    const PlanEntry* found = find_replaced_folder_entry(entries);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->path, fs::path(".VANTREL-Replaced/readme.txt"));
    EXPECT_EQ(find_replaced_folder_entry(std::span(entries).first(1)), nullptr);
}

// The members are initialised in the order they are declared, and each path is built from the one
// before, so dir must stay first and working last.
class ReplacedFilesTest : public ::testing::Test {
protected:
    void SetUp() override { fs::create_directories(dest); }

    testing::TempDir dir;
    fs::path dest = dir / "out";
    // Only the path is set here. SetUp does not create the folder, since planning refuses a
    // destination that already has one.
    fs::path working = dest / ".vantrel-replaced";
};

TEST_F(ReplacedFilesTest, ExistingOutputsInPlanOrder) {
    write_file(dest / "b.txt", "b");
    write_file(dest / "a.txt", "a");
    fs::create_directories(dest / "plain-folder");
    fs::create_directories(dir / "target");
    fs::create_directory_symlink(dir / "target", dest / "folder-link");
    fs::create_directories(dest / "listed-folder");
    // b.txt stands before a.txt so that a result sorted by name would fail. The link to a folder
    // counts as an existing file because it is not followed, while a real folder is left out
    // whether the archive lists that path as a file or as a folder.
    auto parts = plan_parts({{"b.txt", File},
                             {"plain-folder", File},
                             {"folder-link", Symlink},
                             {"listed-folder", Folder},
                             {"missing.txt", File},
                             {"a.txt", File}});
    auto listed = plan_replaced_files(parts, dest);
    ASSERT_TRUE(listed.ok()) << listed.error().full_text();
    EXPECT_EQ(*listed, (std::vector<fs::path>{"b.txt", "folder-link", "a.txt"}));

    // A destination that does not exist has no existing outputs, so nothing is checked.
    auto none = plan_replaced_files(plan_parts({{".vantrel-replaced/x", File}}), dir / "new");
    ASSERT_TRUE(none.ok());
    EXPECT_TRUE(none->empty());
}

TEST_F(ReplacedFilesTest, PlanRefusalsModifyNothing) {
    write_file(dest / "a.txt", "mine");
    fs::create_directories(dest / "Docs");
    // Needs a file system that keeps case apart. On one that folds names, Docs and docs would be a
    // single folder.
    fs::create_directories(dest / "docs");
    write_file(dest / "Docs/a.txt", "1");
    write_file(dest / "docs/b.txt", "2");
    // Taken after the setup and compared at the very end, so it covers each refusal below as well
    // as the cases that pass.
    const auto before = tree_snapshot(dir.path());
    const std::string d = dest.string();

    struct Case {
        std::vector<Part> parts;
        std::string text;
        bool folds = false;  // the destination folds names that differ only in case
    };
    // The last two cases hold the same paths and differ only in the armed fault, so the refusal
    // comes from the case probe and not from the names alone.
    const Case cases[] = {
        {plan_parts({{"a.txt", File}, {".VANTREL-REPLACED/readme.txt", File}}),
         "the archive contains '.VANTREL-REPLACED/readme.txt', but Vantrel uses the name "
         ".vantrel-replaced for the files it replaces, so existing files cannot be replaced in "
         "this extraction. Extract to an empty folder instead. Nothing was modified"},
        {plan_parts({{"a.txt", File}, {"docs/.vantrel-replaced", File}}), "(passed)"},
        {plan_parts({{"Docs/a.txt", File}, {"docs/b.txt", File}}),
         "'Docs' and 'docs' differ only in case, and " + d +
             " is not known to keep such names apart, so they cannot be moved aside to be "
             "replaced. Nothing was modified. Extract to an empty folder or move them first",
         true},
        {plan_parts({{"Docs/a.txt", File}, {"docs/b.txt", File}}), "(passed)"},
    };
    for (const Case& c : cases) {
        if (c.folds) platform::arm_fault("case_probe", EEXIST);
        auto result = plan_replaced_files(c.parts, dest);
        // Disarmed in every round, so that a fault armed for one case cannot reach the next one or
        // the calls after the loop.
        platform::disarm_faults();
        EXPECT_EQ(result.ok() ? "(passed)" : result.error().full_text(), c.text);
    }

    // An empty working folder left behind is refused with its full path.
    fs::create_directories(working);
    auto left = plan_replaced_files(plan_parts({{"a.txt", File}}), dest);
    ASSERT_FALSE(left.ok());
    EXPECT_EQ(left.error().full_text(),
              working.string() +
                  " already exists, so existing files cannot be moved there. It may hold files "
                  "replaced by an earlier extraction; move its contents elsewhere, delete it, then "
                  "try again. Nothing was modified");
    // The snapshot was taken without this folder, so it has to go before the comparison.
    fs::remove(working);
    EXPECT_EQ(tree_snapshot(dir.path()), before);
}

TEST_F(ReplacedFilesTest, WorkingFolderPathLength) {
    // dest + "/" + p fits, but ".vantrel-replaced/" (18 bytes) more does not.
    std::string rel;
    // With a dest of 25 bytes, left is 4095 - 25 - 1 - 18 + 1 = 4052. The file's own path is then
    // 25 + 1 + 4052 = 4078 bytes, and 18 more make 4096, one past the limit of 4095. The length of
    // dest cancels out, so the temporary folder's name does not matter.
    size_t left = 4095 - dest.native().size() - 1 - 18 + 1;
    // Each round spends 200 bytes on a folder name of 199 and its slash, well within the usual 255
    // bytes for one name. The loop stops with 1 to 200 bytes left, so the file name is never
    // empty: 4052 gives 20 folders and a name of 52.
    while (left > 200) {
        rel += std::string(199, 'p') + "/";
        left -= 200;
    }
    rel += std::string(left, 'f');
    fs::create_directories((dest / rel).parent_path());
    write_file(dest / rel, "x");
    auto result = plan_replaced_files(plan_parts({{rel.c_str(), File}}), dest);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().full_text(),
              (dest / rel).string() + " cannot be replaced: moving it into " + working.string() +
                  " would make its path longer than this system allows. Nothing was modified. "
                  "Extract to a folder with a shorter path");
}

TEST(BuildReplaceRecord, KeepsOnlyExistingOutputs) {
    const std::vector<fs::path> existing = {"a.txt", "sub/b.txt", "c.txt"};
    // The first list is what to keep, the second what to keep beside the archive's copy.
    // not-there.txt is dropped because it does not exist, and "sub" because whole paths are
    // compared and only sub/b.txt is listed. The record follows the order of the decision, so
    // c.txt comes before a.txt.
    ReplacedFiles decision{{"c.txt", "not-there.txt", "a.txt"}, {"sub/b.txt", "sub"}};
    Replace record = build_replace_record(existing, decision);
    EXPECT_FALSE(record.moved);
    EXPECT_EQ(record.keep, (std::vector<std::string>{"c.txt", "a.txt"}));
    EXPECT_EQ(record.both, (std::vector<std::string>{"sub/b.txt"}));
}

TEST_F(ReplacedFilesTest, FirstLinkAncestorIsOutermost) {
    fs::create_directories(dest / "a/real");
    fs::create_directory_symlink(dest / "a/real", dest / "a/b");
    EXPECT_EQ(first_link_ancestor(dest, "a/b/c/d.txt"), fs::path("a/b"));
    EXPECT_EQ(first_link_ancestor(dest, "a/b"), std::nullopt);  // the path itself is not looked at
    EXPECT_EQ(first_link_ancestor(dest, "a/real/x"), std::nullopt);
    EXPECT_EQ(first_link_ancestor(dest, "missing/x"), std::nullopt);
    // Seen through top, top/b is a link as well, so this result shows that the search goes from
    // the destination downwards and stops at the first link.
    fs::create_directory_symlink(dest / "a", dest / "top");
    EXPECT_EQ(first_link_ancestor(dest, "top/b/c"), fs::path("top"));
}

// A run whose destination holds three of the archive's paths: one to keep,
// one to keep beside the archive's copy, and one to replace.
class MoveAndSettle : public ReplacedFilesTest {
protected:
    // The listing has to run while the user's files are still in place, because the record keeps
    // only paths found there. replace.txt is in neither list of the decision, and that is what
    // marks it for replacement. A test may call this again to start over: it assigns a new record
    // whose moved flag is false.
    void SetUp() override {
        ReplacedFilesTest::SetUp();
        fs::create_directories(dest / "sub");
        write_file(dest / "keep.txt", "user keep");
        write_file(dest / "sub/both.txt", "user both");
        write_file(dest / "replace.txt", "user replace");
        auto listed = plan_replaced_files(parts, dest);
        ASSERT_TRUE(listed.ok());
        journal.output = dest;
        journal.replace = build_replace_record(*listed, ReplacedFiles{{"keep.txt"}, {"sub/both.txt"}});
        // The placeholder text lets a test tell whether the journal was written: it stays "{}"
        // until a move commits.
        ASSERT_TRUE(write_file_replacing(journal_path, "{}").ok());
    }

    // What the extraction does between the move and the settling.
    void extract_archive_copies() {
        write_file(dest / "keep.txt", "archive keep");
        write_file(dest / "sub/both.txt", "archive both");
        write_file(dest / "replace.txt", "archive replace");
        write_file(dest / "new.txt", "archive new");
    }

    // The user's version wins for keep.txt, and for sub/both.txt the archive's copy gets the
    // number while the user's file keeps its name. A both (3).txt would mean that a repeated
    // settling had numbered a second time.
    void expect_settled() {
        EXPECT_EQ(read_file(dest / "keep.txt"), "user keep");
        EXPECT_EQ(read_file(dest / "sub/both.txt"), "user both");
        EXPECT_EQ(read_file(dest / "sub/both (2).txt"), "archive both");
        EXPECT_EQ(read_file(dest / "replace.txt"), "archive replace");
        EXPECT_EQ(read_file(dest / "new.txt"), "archive new");
        EXPECT_FALSE(fs::exists(working));
        EXPECT_FALSE(fs::exists(dest / "sub/both (3).txt"));
    }

    // This order decides which rename a fault hits: sub/both.txt moves first, replace.txt second
    // and keep.txt third. new.txt does not exist yet and takes no rename.
    std::vector<Part> parts = plan_parts({{"new.txt", File}, {"sub/both.txt", File},
                                          {"replace.txt", File}, {"keep.txt", File}});
    Journal journal;
    // The archive itself is not created here; its path only gives the journal files their place.
    JournalPaths paths = journal_paths(dir / "archive.zip");
    fs::path journal_path = paths.journal;
};

TEST_F(MoveAndSettle, MoveAsideCommitsAfterTheMoves) {
    ASSERT_TRUE(move_existing_files_aside(parts, dest, journal, paths).ok());
    EXPECT_EQ(read_file(working / "keep.txt"), "user keep");
    EXPECT_EQ(read_file(working / "sub/both.txt"), "user both");
    EXPECT_EQ(read_file(working / "replace.txt"), "user replace");
    EXPECT_FALSE(fs::exists(dest / "keep.txt"));
    EXPECT_TRUE(journal.replace->moved);
    auto saved = deserialize_journal(read_file(journal_path));
    ASSERT_TRUE(saved.ok()) << saved.error().full_text();
    // Read back from disk, so the record that a later run would load is compared, moved flag
    // included.
    EXPECT_EQ(saved->replace, journal.replace);

    // Once moved, the step does nothing.
    write_file(dest / "keep.txt", "archive keep");
    // keep.txt now exists both in the destination and in the working folder. Moving again would
    // put the archive's copy over the user's only one, and the moved flag prevents that.
    const auto before = tree_snapshot(dir.path());
    ASSERT_TRUE(move_existing_files_aside(parts, dest, journal, paths).ok());
    EXPECT_EQ(tree_snapshot(dir.path()), before);
}

TEST_F(MoveAndSettle, InterruptedMoveResumes) {
    {
        platform::ScopedFault fault("rename", EIO, 2);
        Status st = move_existing_files_aside(parts, dest, journal, paths);
        ASSERT_FALSE(st.ok());
        EXPECT_EQ(st.error().context().back(), "moving " + (dest / "replace.txt").string() + " to " +
                                                   (working / "replace.txt").string());
    }
    EXPECT_FALSE(journal.replace->moved);
    EXPECT_EQ(read_file(journal_path), "{}");
    EXPECT_EQ(read_file(working / "sub/both.txt"), "user both");
    EXPECT_EQ(read_file(dest / "replace.txt"), "user replace");

    // The working folder now exists and sub/both.txt is gone from the destination. Planning would
    // refuse such a folder, but the move has to accept it and carry on with the files still in
    // place.
    ASSERT_TRUE(move_existing_files_aside(parts, dest, journal, paths).ok());
    EXPECT_EQ(read_file(working / "replace.txt"), "user replace");
    EXPECT_EQ(read_file(working / "keep.txt"), "user keep");
}

// The journal may say that the files were moved only after the folders are synced. Otherwise a
// power loss could leave a committed journal whose renames never reached the disk.
TEST_F(MoveAndSettle, FailedFolderSyncLeavesTheJournalUncommitted) {
    platform::ScopedFault fault("sync_dir", EIO);
    ASSERT_FALSE(move_existing_files_aside(parts, dest, journal, paths).ok());
    EXPECT_FALSE(journal.replace->moved);
    EXPECT_EQ(read_file(journal_path), "{}");
}

TEST_F(MoveAndSettle, MoveRefusesAWorkingFolderThatIsNoFolder) {
    write_file(working, "");
    Status st = move_existing_files_aside(parts, dest, journal, paths);
    EXPECT_EQ(refusal(st), working.string() + " is not a folder, so existing files cannot be moved "
                                              "there. Nothing was extracted");
    EXPECT_EQ(read_file(dest / "keep.txt"), "user keep");
}

TEST_F(MoveAndSettle, SettleTwiceKeepsTheUsersFiles) {
    ASSERT_TRUE(move_existing_files_aside(parts, dest, journal, paths).ok());
    extract_archive_copies();
    ASSERT_TRUE(settle_replaced_files(*journal.replace, dest).ok());
    expect_settled();
    EXPECT_TRUE(is_settled_replaced_path(*journal.replace, dest, "keep.txt"));
    EXPECT_TRUE(is_settled_replaced_path(*journal.replace, dest, "sub/both.txt"));
    // Here the path holds the archive's file, whereas the two paths above hold the user's own
    // again.
    EXPECT_FALSE(is_settled_replaced_path(*journal.replace, dest, "replace.txt"));

    // The end steps run again after a crash: nothing the user kept changes.
    const auto before = tree_snapshot(dir.path());
    // sub/both.txt is now the user's file and must not be taken for an archive copy and given a
    // number.
    ASSERT_TRUE(settle_replaced_files(*journal.replace, dest).ok());
    EXPECT_EQ(tree_snapshot(dir.path()), before);
}

TEST_F(MoveAndSettle, SettleInterruptedAtEachRenameResumes) {
    // Renames while settling: keep.txt back; both.txt's archive copy aside; both.txt back.
    for (int nth = 1; nth <= 3; ++nth) {
        SCOPED_TRACE(nth);
        fs::remove_all(dest);
        // Besides the files, this resets the moved flag; left true from the round before, it would
        // make the next move do nothing.
        SetUp();
        ASSERT_TRUE(move_existing_files_aside(parts, dest, journal, paths).ok());
        extract_archive_copies();
        {
            // The third rename is the delicate one: the archive's copy is already both (2).txt,
            // but the user's file is still aside. The next call must put that file back without
            // using number 3.
            platform::ScopedFault fault("rename", EIO, nth);
            ASSERT_FALSE(settle_replaced_files(*journal.replace, dest).ok());
        }
        EXPECT_TRUE(fs::exists(working));  // the only copy of what is not yet back
        ASSERT_TRUE(settle_replaced_files(*journal.replace, dest).ok());
        expect_settled();
        ASSERT_TRUE(settle_replaced_files(*journal.replace, dest).ok());
        expect_settled();
    }
}

TEST_F(MoveAndSettle, BothTakesTheNextFreeNumber) {
    ASSERT_TRUE(move_existing_files_aside(parts, dest, journal, paths).ok());
    extract_archive_copies();
    // Number 2 is taken by a file that belongs to neither the archive nor this run, so it must
    // survive and the archive's copy gets the next number.
    write_file(dest / "sub/both (2).txt", "older copy");
    ASSERT_TRUE(settle_replaced_files(*journal.replace, dest).ok());
    EXPECT_EQ(read_file(dest / "sub/both (2).txt"), "older copy");
    EXPECT_EQ(read_file(dest / "sub/both (3).txt"), "archive both");
    EXPECT_EQ(read_file(dest / "sub/both.txt"), "user both");
}

// With no archive copy under the name there is nothing to number, and the user's file goes
// straight back.
TEST_F(MoveAndSettle, BothWithoutArchiveCopyIsMovedBack) {
    ASSERT_TRUE(move_existing_files_aside(parts, dest, journal, paths).ok());
    // sub/both.txt was not extracted (for example not selected).
    ASSERT_TRUE(settle_replaced_files(*journal.replace, dest).ok());
    EXPECT_EQ(read_file(dest / "sub/both.txt"), "user both");
    EXPECT_FALSE(fs::exists(dest / "sub/both (2).txt"));
    EXPECT_EQ(read_file(dest / "keep.txt"), "user keep");
    EXPECT_FALSE(fs::exists(dest / "replace.txt"));
}

// A rename through the link would put the user's file outside the destination, so settling stops
// with an error and leaves the file in the working folder. No archive copies are written first,
// which keeps sub empty and lets fs::remove delete it.
TEST_F(MoveAndSettle, LinkOnTheWayBackKeepsTheFileAside) {
    ASSERT_TRUE(move_existing_files_aside(parts, dest, journal, paths).ok());
    fs::create_directories(dir / "elsewhere");
    fs::remove(dest / "sub");  // emptied by the move
    fs::create_directory_symlink(dir / "elsewhere", dest / "sub");
    Status st = settle_replaced_files(*journal.replace, dest);
    EXPECT_EQ(refusal(st), (dest / "sub/both.txt").string() + " could not be put back: " +
                               (dest / "sub").string() + " is a link. It is kept in " +
                               working.string() +
                               ". Remove the link, then resume the extraction to finish");
    EXPECT_EQ(read_file(working / "sub/both.txt"), "user both");
    EXPECT_TRUE(fs::is_empty(dir / "elsewhere"));
}

}  // namespace
}  // namespace vantrel
