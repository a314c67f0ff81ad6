// The chooser's rules: typed paths, where it starts, what it lists and
// takes, the new folder it makes.
#include "gui/main_window/chooser_rules.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace vantrel::gui::main_window {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

TEST(TypedChooserPath, HomeRelativeQuotedAndTrailingSlash) {
    struct Case {
        const char* typed;
        std::optional<fs::path> path;
    };
    for (const Case& c : {
             Case{"~", fs::path("/home/u")},
             Case{"~/Downloads/new", fs::path("/home/u/Downloads/new")},
             Case{"  \"~/a b\"  ", fs::path("/home/u/a b")},
             Case{"sub/../other", fs::path("/shown/other")},
             Case{"/abs/dir/", fs::path("/abs/dir")},
             Case{"/", fs::path("/")},
             Case{"~user", fs::path("/shown/~user")},
             Case{"   ", std::nullopt},
         }) {
        EXPECT_EQ(typed_chooser_path(c.typed, "/shown", "/home/u"), c.path) << c.typed;
    }
}

TEST(ChooserStartFolder, NearestExistingFolderElseHome) {
    TempDir home;
    TempDir here;
    fs::create_directories(here / "a");
    testing::write_file(here / "file", "x");
    struct Case {
        fs::path wanted;
        fs::path home;
        fs::path start;
    };
    for (const Case& c : {
             Case{here / "a", home.path(), here / "a"},
             Case{here / "a/not/yet", home.path(), here / "a"},
             Case{here / "file", home.path(), here.path()},
             Case{"", home.path(), home.path()},
             Case{"", here / "missing", "/"},
         }) {
        EXPECT_EQ(chooser_start_folder(c.wanted, c.home), c.start) << c.wanted;
    }
}

FolderRow row(const char* name, bool folder, bool selected = false) {
    return {.path = fs::path("/shown") / name, .name = name, .extension = {}, .size = {}, .modified = {},
            .is_archive = false, .is_folder = folder, .selected = selected};
}

std::vector<std::string> names(const std::vector<FolderRow>& rows) {
    std::vector<std::string> out;
    for (const FolderRow& r : rows) out.push_back(r.name);
    return out;
}

TEST(ChooserRows, FoldersAlwaysFilesByModeAndPattern) {
    const std::vector<FolderRow> rows{row("sub", true), row("a.ZIP", false), row("b.iso", false), row("c.txt", false)};
    struct Case {
        ChooserMode mode;
        std::vector<std::string> patterns;
        std::vector<std::string> shown;
    };
    for (const Case& c : {
             Case{ChooserMode::Folder, {}, {"sub"}},
             Case{ChooserMode::OneFile, {"*.zip", "*.iso"}, {"sub", "a.ZIP", "b.iso"}},
             Case{ChooserMode::OneFile, {"*"}, {"sub", "a.ZIP", "b.iso", "c.txt"}},
             Case{ChooserMode::FilesAndFolders, {}, {"sub", "a.ZIP", "b.iso", "c.txt"}},
         }) {
        EXPECT_EQ(names(chooser_rows(rows, c.mode, c.patterns)), c.shown);
    }
}

TEST(ChooserAccepts, TheShownFolderUnlessOneIsSelected) {
    struct Case {
        const char* name;
        ChooserMode mode;
        std::vector<FolderRow> rows;
        std::vector<fs::path> taken;
    };
    for (const Case& c : {
             Case{"empty folder", ChooserMode::Folder, {}, {"/shown"}},
             Case{"nothing selected", ChooserMode::Folder, {row("sub", true)}, {"/shown"}},
             Case{"a subfolder", ChooserMode::Folder, {row("sub", true, true)}, {"/shown/sub"}},
             Case{"no file yet", ChooserMode::OneFile, {row("sub", true, true)}, {}},
             Case{"one file", ChooserMode::OneFile, {row("sub", true), row("a.zip", false, true)}, {"/shown/a.zip"}},
             Case{"both kinds", ChooserMode::FilesAndFolders,
                  {row("sub", true, true), row("a", false), row("b", false, true)}, {"/shown/sub", "/shown/b"}},
             Case{"nothing to add", ChooserMode::FilesAndFolders, {row("sub", true)}, {}},
         }) {
        EXPECT_EQ(chooser_accepts(c.mode, "/shown", c.rows), c.taken) << c.name;
    }
}

TEST(NewFolder, FreeNameAndRefusedNames) {
    TempDir here;
    EXPECT_EQ(free_folder_name(here.path(), "New folder"), "New folder");
    Result<fs::path> made = make_named_folder(here.path(), "New folder");
    ASSERT_TRUE(made.ok());
    EXPECT_TRUE(fs::is_directory(*made));
    EXPECT_EQ(free_folder_name(here.path(), "New folder"), "New folder (2)");
    // A taken name is an error, never the existing folder handed back.
    EXPECT_FALSE(make_named_folder(here.path(), "New folder").ok());
    for (const char* bad : {"", ".", "..", "a/b"}) {
        EXPECT_FALSE(make_named_folder(here.path(), bad).ok()) << bad;
    }
    EXPECT_FALSE(fs::exists(here / "a"));
}

}  // namespace
}  // namespace vantrel::gui::main_window
