/*
 * Pins down the checks that vet a destination folder and a planned list of parts before
 * extraction, mostly by comparing the whole refusal text. Each test sets up its files, folders and
 * links in a temporary directory, calls freeze() to record the tree, and only then runs checks;
 * TearDown compares the tree with that record. refusal() turns a Status into one string, so passes
 * and refusals are compared the same way. The last test goes through check_new_destination, which
 * hands back the absolute path to use or a refusal.
 */
#include "core/engine/destination.h"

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
using testing::tree_snapshot;
using testing::write_file;

const EntryKind File{EntryKind::File{}};
const EntryKind Folder{EntryKind::Folder{}};
const EntryKind Symlink{EntryKind::Symlink{}};

// Every check reads only: each test compares the whole tree before and after.
class DestinationCheck : public ::testing::Test {
protected:
    void SetUp() override { fs::create_directories(dest); }
    void TearDown() override {
        // An empty map means no snapshot was taken, so a test that leaves out freeze() gets no
        // comparison at all.
        if (!before.empty()) {
            EXPECT_EQ(tree_snapshot(dir.path()), before);
        }
    }
    // Call this after the last setup step and before the first check: anything a test creates
    // later would show up as a difference in TearDown.
    void freeze() { before = tree_snapshot(dir.path()); }

    // The "(passed)" marker lets a table hold accepted cases beside refused ones, and error() is
    // read only when there is one.
    static std::string refusal(const Status& st) { return st.ok() ? "(passed)" : st.error().full_text(); }

    testing::TempDir dir;
    // Built from dir, so it must stay declared after it: members are initialised in declaration
    // order.
    fs::path dest = dir / "out";
    std::map<std::string, std::string> before;
};

// The second argument decides the ending of the refusal: with false it closes with "Nothing was
// modified", with true that sentence is left out.
TEST_F(DestinationCheck, DestinationFolderKinds) {
    write_file(dir / "file", "x");
    fs::create_directory_symlink(dest, dir / "to-folder");
    fs::create_symlink(dir / "file", dir / "to-file");
    fs::create_symlink(dir / "gone", dir / "dangling");
    freeze();

    // Accepted are an existing folder, paths whose missing folders could still be created, and a
    // link that leads to a folder.
    EXPECT_TRUE(check_destination_folder(dest, false).ok());
    EXPECT_TRUE(check_destination_folder(dir / "new/deeper", false).ok());
    EXPECT_TRUE(check_destination_folder("relative-that-does-not-exist/x", false).ok());
    EXPECT_TRUE(check_destination_folder(dir / "to-folder", false).ok());

    const std::string f = (dir / "file").string();
    EXPECT_EQ(refusal(check_destination_folder(dir / "file", false)),
              "the destination " + f + " is a file, not a folder. Nothing was modified");
    // The text names the object that blocks the path, not the first missing folder: for file/sub/x
    // that is "file", two levels up.
    EXPECT_EQ(refusal(check_destination_folder(dir / "file/sub/x", false)),
              "the destination " + f + "/sub/x cannot be created: " + f +
                  " is a file, not a folder. Nothing was modified");
    EXPECT_EQ(refusal(check_destination_folder(dir / "file/sub", true)),
              "the destination " + f + "/sub cannot be created: " + f + " is a file, not a folder");
    EXPECT_EQ(refusal(check_destination_folder(dir / "to-file", false)),
              "the destination " + (dir / "to-file").string() + " is not a folder. Nothing was modified");
    // A dangling link blocks the path too, although fs::exists, which follows links, would report
    // it as absent.
    EXPECT_EQ(refusal(check_destination_folder(dir / "dangling/x", true)),
              "the destination " + (dir / "dangling/x").string() + " cannot be created: " +
                  (dir / "dangling").string() + " is not a folder");
}

// Stricter than check_destination_folder, which accepts a link to a folder: here the same kind of
// link is refused, while a real or missing folder passes.
TEST_F(DestinationCheck, DefaultFolderMustNotBeALink) {
    fs::create_directory_symlink(dest, dir / "link");
    freeze();
    EXPECT_TRUE(check_output_not_link(dest).ok());
    EXPECT_TRUE(check_output_not_link(dir / "missing").ok());
    EXPECT_EQ(refusal(check_output_not_link(dir / "link")),
              (dir / "link").string() +
                  " is a link, so files extracted there would land somewhere else. Remove the "
                  "link, or choose the destination folder. Nothing was modified");
}

TEST_F(DestinationCheck, LinkOnTheWay) {
    fs::create_directories(dir / "elsewhere/b");
    fs::create_directories(dest / "a");
    fs::create_directory_symlink(dir / "elsewhere", dest / "docs");
    fs::create_directory_symlink(dir / "elsewhere", dest / "a/b");
    // The destination itself may be a link; only the folders below it are looked at.
    fs::create_directory_symlink(dest, dir / "via");
    freeze();

    EXPECT_TRUE(check_no_link_in_path(plan_parts({{"readme.txt", File}, {"x/y/z", File}}), dir / "via").ok());
    // A link as the entry itself is not on the way.
    EXPECT_TRUE(check_no_link_in_path(plan_parts({{"docs", File}}), dest).ok());
    // The first part is harmless, so the check has to go on to the second and name that one in its
    // text.
    EXPECT_EQ(refusal(check_no_link_in_path(plan_parts({{"top.txt", File}, {"docs/readme.txt", File}}), dest)),
              (dest / "docs").string() +
                  " is a link, and 'docs/readme.txt' would be extracted through it. Nothing was modified");
    // Here "a" is a real folder and the link sits one level deeper, so every parent has to be
    // looked at. The refusal stands even though nothing named "c" exists behind the link.
    EXPECT_EQ(refusal(check_no_link_in_path(plan_parts({{"a/b/c/d.txt", Folder}}), dest)),
              (dest / "a/b").string() + " is a link, and 'a/b/c/d.txt' would be extracted through it. "
                                        "Nothing was modified");
}

TEST_F(DestinationCheck, ArchiveOwnFiles) {
    write_file(dest / "game.zip", "archive");
    write_file(dest / "game.z01", "volume");
    fs::create_directory_symlink(dest, dir / "via");
    fs::create_directories(dir / "other");
    freeze();
    // The numbers match the files written above: "volume" is 6 bytes starting at 0, and "archive"
    // is 7 bytes following at 6.
    const VolumeList volumes = {{dest / "game.z01", 0, 6}, {dest / "game.zip", 6, 7}};
    // The refusal shows the resolved folder rather than "via", so the expected text is built from
    // the canonical path.
    const fs::path canonical = fs::canonical(dest);

    // Names match whatever their case, and the text keeps the entry's own spelling. The working
    // files are named after the first volume, game.z01, with a suffix added.
    for (const char* name : {"game.zip", "GAME.ZIP", "game.z01", "game.z01.vantrel",
                             "game.z01.vantrel-tail", "Game.Z01.vantrel.tmp"}) {
        // Given through a link, the destination is still recognised as the archive's folder.
        EXPECT_EQ(refusal(check_output_conflicts(plan_parts({{"ok.txt", File}, {name, File}}), volumes, dir / "via")),
                  fmt::format("'{}' would be extracted onto {}/{}, one of the archive's own files. "
                              "Choose another destination. Nothing was modified",
                              name, canonical.string(), name));
    }
    // None of these conflict: the same name in a subfolder, a longer name, and a working-file name
    // built on the second volume instead of the first.
    EXPECT_TRUE(check_output_conflicts(plan_parts({{"sub/game.zip", File}, {"game.zip.txt", File},
                                                   {"game.zip.vantrel", File}}),
                                       volumes, dest).ok());
    // Another destination holds none of the archive's files.
    EXPECT_TRUE(check_output_conflicts(plan_parts({{"game.zip", File}}), volumes, dir / "other").ok());
}

TEST_F(DestinationCheck, ExistingObjects) {
    write_file(dest / "a.txt.vantrel-part", "");
    write_file(dest / "plain", "x");
    write_file(dest / "taken.txt", "mine");
    fs::create_directories(dest / "dir/sub");
    fs::create_symlink(dest / "plain", dest / "link-to-file");
    freeze();

    struct Case {
        std::vector<Part> parts;
        std::string text;
    };
    const std::string d = dest.string();
    // A link to a file counts as a file where a folder is needed, and a Symlink entry is refused
    // over a folder with the same text as a File entry.
    const Case cases[] = {
        {plan_parts({{"a.txt", File}}),
         d + "/a.txt.vantrel-part already exists. Vantrel first writes 'a.txt' under that name and "
             "does not replace a file it did not create. Move it or choose another destination. "
             "Nothing was modified"},
        {plan_parts({{"plain", Folder}}), d + "/plain is a file, but the archive requires a folder at that location"},
        {plan_parts({{"link-to-file", Folder}}),
         d + "/link-to-file is a file, but the archive requires a folder at that location"},
        {plan_parts({{"dir", File}}),
         d + "/dir is a folder, but the archive has a file at that location. Move the folder or "
             "choose another destination"},
        {plan_parts({{"dir/sub", Symlink}}),
         d + "/dir/sub is a folder, but the archive has a file at that location. Move the folder "
             "or choose another destination"},
        {plan_parts({{"plain/inner/x.txt", File}}),
         d + "/plain is a file, but the archive requires a folder at that location"},
        {plan_parts({{"link-to-file/x.txt", File}}),
         d + "/link-to-file is a file, but the archive requires a folder at that location"},
        // Files and links already at file entries are the replaced-files plan's matter.
        {plan_parts({{"taken.txt", File}, {"link-to-file", File}, {"dir", Folder},
                     {"dir/sub/new.txt", File}, {"missing/a.txt", File}}),
         "(passed)"},
    };
    // The volume lies outside dest, so no refusal in the table can come from the check for the
    // archive's own files.
    const VolumeList volumes = {{dir / "archive.zip", 0, 0}};
    for (const Case& c : cases) EXPECT_EQ(refusal(check_output_conflicts(c.parts, volumes, dest)), c.text);

    // A destination that does not exist yet conflicts with nothing.
    EXPECT_TRUE(check_output_conflicts(plan_parts({{"a.txt", File}}), volumes, dir / "new").ok());
}

TEST_F(DestinationCheck, PathLengthLimits) {
    freeze();
    const fs::path base = "/" + std::string(99, 'd');  // 100 bytes; need not exist
    const std::string tail = "' cannot be created in " + base.string() +
                             ": the full path would be longer than this system allows. The archive "
                             "was not modified. Extract to a folder with a shorter path";
    // A file is written under "<name>.vantrel-part" first, 13 bytes longer.
    auto name_of_length = [&](size_t total, size_t extra) {
        std::string rel;
        // Takes off the base, the slash after it and the suffix: for 4095 and 13 that leaves 4095
        // - 100 - 1 - 13 = 3981 bytes.
        size_t left = total - base.native().size() - 1 - extra;
        // Splits the rest into folders of 199 bytes plus a slash: 3981 becomes 19 of them and a
        // last name of 181. No name exceeds 200 bytes, so the limit on single names cannot
        // interfere.
        while (left > 200) {
            rel += std::string(199, 'p') + "/";
            left -= 200;
        }
        return rel + std::string(left, 'f');
    };
    // The longest path accepted is 4095 bytes, since Linux's PATH_MAX of 4096 counts the
    // terminating null. Folders get no suffix, so their extra is 0.
    const std::string file_fits = name_of_length(4095, 13);
    const std::string file_over = name_of_length(4096, 13);
    const std::string folder_fits = name_of_length(4095, 0);
    const std::string folder_over = name_of_length(4096, 0);
    ASSERT_EQ((base / file_fits).native().size() + 13, 4095u);

    auto check = [&](const std::string& path, EntryKind kind) {
        return refusal(check_output_path_length(plan_parts({{"short", File}, {path.c_str(), kind}}), base));
    };
    EXPECT_EQ(check(file_fits, File), "(passed)");
    EXPECT_EQ(check(file_over, File), "'" + file_over + tail);
    EXPECT_EQ(check(folder_fits, Folder), "(passed)");
    EXPECT_EQ(check(folder_over, Folder), "'" + folder_over + tail);

    // 242 plus the 13-byte suffix makes 255, the usual limit for one file name on Linux.
    const std::string name242(242, 'n');
    const std::string name243(243, 'n');
    EXPECT_EQ(check("a/" + name242, File), "(passed)");
    // The limit holds for a folder in the middle of a path as well, though no suffix is ever added
    // to it here.
    EXPECT_EQ(check("a/" + name243 + "/b", Folder),
              "'a/" + name243 + "/b' cannot be created at this location: the name is longer than "
                                "242 bytes. The archive was not modified");
}

TEST_F(DestinationCheck, NewDestination) {
    fs::create_directories(dest / "docs-target");
    fs::create_directory_symlink(dest / "docs-target", dest / "docs");
    freeze();
    const VolumeList volumes = {{dir / "a.zip", 0, 0}};
    CaseState none;

    auto empty = check_new_destination(plan_parts({{"x", File}}), volumes, none, "");
    ASSERT_FALSE(empty.ok());
    EXPECT_EQ(empty.error().full_text(), "cannot make an empty path absolute");

    // A relative path is joined to the current folder and its "." dropped, without the folder
    // having to exist.
    auto relative = check_new_destination(plan_parts({{"x", File}}), volumes, none, "some/./where");
    ASSERT_TRUE(relative.ok()) << relative.error().full_text();
    EXPECT_EQ(*relative, fs::current_path() / "some/where");

    auto through_link = check_new_destination(plan_parts({{"docs/a.txt", File}}), volumes, none, dest);
    ASSERT_FALSE(through_link.ok());
    EXPECT_EQ(through_link.error().full_text(),
              (dest / "docs").string() + " is a link, and 'docs/a.txt' would be extracted through it. "
                                         "Nothing was modified");

    // Recording the pair is not enough for a refusal; it also takes a destination that treats the
    // two names as one.
    CaseState pair;
    record_case_collision(pair, "A.txt", "a.txt");
    const auto pair_parts = plan_parts({{"A.txt", File}, {"a.txt", File}});
    EXPECT_TRUE(check_new_destination(pair_parts, volumes, pair, dest).ok());  // this folder keeps them apart
    // Makes the probe step fail with EEXIST, as if the folder ignored case. It has to come after
    // the passing check above, which relies on the real answer.
    platform::ScopedFault folds("case_probe", EEXIST);
    auto cased = check_new_destination(pair_parts, volumes, pair, dest);
    ASSERT_FALSE(cased.ok());
    // rfind with position 0 tests only the start of the text, so the wording after the folder's
    // path is left open.
    EXPECT_EQ(cased.error().full_text().rfind("'A.txt' and 'a.txt' differ only in case, and " + dest.string(), 0), 0u);
}

}  // namespace
}  // namespace vantrel
