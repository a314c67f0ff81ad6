// The folder browser's plain logic: what a disk folder lists as, the order,
// the selection gestures, a typed path and the arguments of a new process.
#include "gui/main_window/folder_listing.h"
#include "gui/main_window/folder_selection.h"
#include "gui/main_window/launch_arguments.h"
#include "gui/main_window/typed_folder.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/time.h>

#include <algorithm>
#include <string>
#include <vector>

namespace vantrel::gui::main_window {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::write_file;

const FolderRow* find_row(const std::vector<FolderRow>& rows, std::string_view name) {
    auto found = std::find_if(rows.begin(), rows.end(), [&](const FolderRow& row) { return row.name == name; });
    return found == rows.end() ? nullptr : &*found;
}

TEST(FolderListing, EntriesAsTheListingShowsThem) {
    TempDir dir;
    for (const char* name : {"photo.JPG", "Backup.ZIP", "data.tar.gz", "set.7z.001", "old.r00", "notes.txt",
                             "disk.img", "Makefile", "trailing.", ".profile"}) {
        write_file(dir / name, "12345");
    }
    fs::create_directory(dir / ".git");
    fs::create_directory(dir / "x.zip");
    fs::create_directory(dir / "real");
    fs::create_symlink(dir / "real", dir / "link_to_folder");
    fs::create_symlink(dir / "missing", dir / "broken");
    fs::create_symlink("loop", dir / "loop");
    fs::create_symlink("notes.txt", dir / "notes-link.txt");
    fs::create_symlink("Backup.ZIP", dir / "backup-link.zip");
    write_file(dir / "old.txt", "x");
    const timeval before_1970[2] = {{-86400 * 400, 0}, {-86400 * 400, 0}};
    ASSERT_EQ(::utimes((dir / "old.txt").c_str(), before_1970), 0);

    Result<std::vector<FolderRow>> listed = list_disk_folder(dir.path());
    ASSERT_TRUE(listed.ok());
    const std::vector<FolderRow>& rows = *listed;
    EXPECT_EQ(find_row(rows, ".git"), nullptr);
    EXPECT_EQ(find_row(rows, ".profile"), nullptr);

    struct Case {
        const char* name;
        const char* extension;
        bool is_archive;
        bool is_folder;
    };
    for (const Case& c : {
             Case{"photo.JPG", "JPG", false, false}, Case{"Backup.ZIP", "ZIP", true, false},
             Case{"data.tar.gz", "GZ", true, false}, Case{"set.7z.001", "001", true, false},
             Case{"old.r00", "R00", true, false},    Case{"notes.txt", "TXT", false, false},
             Case{"disk.img", "IMG", false, false},  Case{"Makefile", "", false, false},
             Case{"trailing.", "", false, false},    Case{"x.zip", "", false, true},
             Case{"real", "", false, true},          Case{"link_to_folder", "", false, true},
             Case{"broken", "", false, false},       Case{"loop", "", false, false},
             Case{"notes-link.txt", "TXT", false, false}, Case{"backup-link.zip", "ZIP", true, false},
         }) {
        const FolderRow* row = find_row(rows, c.name);
        ASSERT_NE(row, nullptr) << c.name;
        EXPECT_EQ(row->extension, c.extension) << c.name;
        EXPECT_EQ(row->is_archive, c.is_archive) << c.name;
        EXPECT_EQ(row->is_folder, c.is_folder) << c.name;
        EXPECT_EQ(row->size.empty(), c.is_folder) << c.name;
        EXPECT_EQ(row->path, dir / c.name);
    }
    EXPECT_EQ(find_row(rows, "notes.txt")->size, "5 B");
    EXPECT_EQ(find_row(rows, "notes-link.txt")->size, "5 B");
    EXPECT_EQ(find_row(rows, "old.txt")->modified, "");
    EXPECT_FALSE(find_row(rows, "notes.txt")->modified.empty());
    // Folders first, links to folders among them.
    EXPECT_TRUE(rows[0].is_folder && rows[1].is_folder && rows[2].is_folder);
    EXPECT_FALSE(rows[3].is_folder);
}

TEST(FolderListing, UnreadableFolderIsAnError) {
    TempDir dir;
    EXPECT_FALSE(list_disk_folder(dir / "missing").ok());
    write_file(dir / "file", "x");
    EXPECT_FALSE(list_disk_folder(dir / "file").ok());
}

TEST(FolderListing, SortKeepsTiesInTheirOrder) {
    auto row = [](std::string name, bool folder) {
        FolderRow r;
        r.name = name;
        r.path = name;
        r.is_folder = folder;
        return r;
    };
    std::vector<FolderRow> rows{row("b", false), row("Zed", true), row("B", false), row("a", false),
                                row("Äpfel", false), row("ä", false), row("abc", true)};
    sort_folder_rows(rows);
    std::vector<std::string> names;
    for (const FolderRow& r : rows) names.push_back(r.name);
    EXPECT_EQ(names, (std::vector<std::string>{"abc", "Zed", "a", "b", "B", "ä", "Äpfel"}));
}

std::vector<FolderRow> five_rows() {
    std::vector<FolderRow> rows(5);
    for (size_t i = 0; i < rows.size(); ++i) {
        rows[i].path = "/f/" + std::to_string(i);
        rows[i].is_archive = i % 2 == 0;
    }
    return rows;
}

std::string marks(const std::vector<FolderRow>& rows) {
    std::string text;
    for (const FolderRow& row : rows) text += row.selected ? 'x' : '.';
    return text;
}

TEST(FolderSelection, Gestures) {
    struct Step {
        int row;
        int kind;
        bool applied;
        const char* marks;
        size_t anchor;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    for (const Case& c : {
             Case{"only this row", {{1, 0, true, ".x...", 1}, {3, 0, true, "...x.", 3}}},
             Case{"toggle", {{1, 1, true, ".x...", 1}, {3, 1, true, ".x.x.", 3}, {1, 1, true, "...x.", 1}}},
             Case{"range both ways", {{1, 0, true, ".x...", 1}, {3, 2, true, ".xxx.", 1}, {0, 2, true, "xx...", 1}}},
             Case{"invalid rows change nothing",
                  {{2, 0, true, "..x..", 2}, {-1, 0, false, "..x..", 2}, {5, 1, false, "..x..", 2}, {9, 2, false, "..x..", 2}}},
             Case{"clear and all take no row", {{-1, 4, true, "xxxxx", 0}, {-1, 3, true, ".....", 0}}},
             Case{"unknown kind", {{1, 5, false, ".....", 0}}},
         }) {
        std::vector<FolderRow> rows = five_rows();
        size_t anchor = 0;
        for (const Step& step : c.steps) {
            EXPECT_EQ(select_folder_rows(rows, anchor, step.row, step.kind), step.applied) << c.name;
            EXPECT_EQ(marks(rows), step.marks) << c.name << " row " << step.row << " kind " << step.kind;
            EXPECT_EQ(anchor, step.anchor) << c.name;
        }
    }
}

TEST(FolderSelection, RangeAfterRowsWentClampsTheAnchor) {
    std::vector<FolderRow> rows = five_rows();
    size_t anchor = 0;
    select_folder_rows(rows, anchor, 4, 0);
    rows.resize(3);
    EXPECT_TRUE(select_folder_rows(rows, anchor, 0, 2));
    EXPECT_EQ(marks(rows), "xxx");
}

TEST(FolderSelection, RefreshKeepsTheSelectionByPathAndCounts) {
    std::vector<FolderRow> old = five_rows();
    old[1].selected = old[2].selected = old[4].selected = true;
    std::vector<FolderRow> fresh = five_rows();
    fresh.erase(fresh.begin() + 1);
    FolderRow added;
    added.path = "/f/./2";  // the same file, written differently
    fresh.insert(fresh.begin(), added);
    keep_selection_by_path(old, fresh);
    EXPECT_EQ(marks(fresh), "x.x.x");
    EXPECT_EQ(selection_counts(fresh), (SelectionCounts{3, 2}));
    EXPECT_EQ(selected_paths(fresh), (std::vector<fs::path>{"/f/./2", "/f/2", "/f/4"}));
    EXPECT_EQ(selected_archive_paths(fresh), (std::vector<fs::path>{"/f/2", "/f/4"}));
}

TEST(TypedFolder, TrimsSpaceAndQuotes) {
    for (const auto& [typed, path] : {
             std::pair{"  \"/srv/x\" ", "/srv/x"}, std::pair{"\u3000/tmp\t\n", "/tmp"}, std::pair{"\"\"a\"\"", "a"},
             std::pair{"", ""}, std::pair{" \" ", ""}, std::pair{"rel/dir", "rel/dir"},
             std::pair{"/with inner \"quote\" kept/", "/with inner \"quote\" kept/"},
         }) {
        EXPECT_EQ(typed_folder_path(typed), path) << typed;
    }
}

TEST(TypedFolder, TildeIsHomeAndRelativeTextStartsAtTheShownFolder) {
    const fs::path shown = "/srv/shown";
    const std::optional<fs::path> home = fs::path("/home/u");
    struct Case {
        const char* typed;
        std::optional<fs::path> home;
        fs::path target;
    };
    for (const Case& c : {
             Case{"~", home, "/home/u/"}, Case{" ~/Downloads ", home, "/home/u/Downloads"},
             Case{"\"~/a b\"", home, "/home/u/a b"}, Case{"sub/dir", home, "/srv/shown/sub/dir"},
             Case{"..", home, "/srv/shown/.."}, Case{"/abs", home, "/abs"},
             // Not the home folder: a name that begins with a tilde, or no home known.
             Case{"~user", home, "/srv/shown/~user"}, Case{"~x~", home, "/srv/shown/~x~"},
             Case{"~/a", std::nullopt, "/srv/shown/~/a"}, Case{"  ", home, ""},
         }) {
        EXPECT_EQ(typed_folder_target(c.typed, shown, c.home), c.target) << c.typed;
    }
}

TEST(LaunchArguments, AbsolutePathsAfterTheEndOfOptions) {
    const fs::path base = "/home/u/dir";
    struct Case {
        LaunchAction action;
        std::vector<fs::path> paths;
        std::vector<std::string> arguments;
    };
    for (const Case& c : {
             Case{LaunchAction::ExtractTo, {"/abs/a.zip", "b.7z"},
                  {"--keep-archive", "--extract-to", "--", "/abs/a.zip", "/home/u/dir/b.7z"}},
             Case{LaunchAction::Test, {"--unregister-shell"}, {"--test", "--", "/home/u/dir/--unregister-shell"}},
             Case{LaunchAction::Add, {"./x", "../y"}, {"--add", "--", "/home/u/dir/x", "/home/u/y"}},
             Case{LaunchAction::AddLocked, {"/a"}, {"--add-locked", "--", "/a"}},
             Case{LaunchAction::Test, {}, {}},
         }) {
        EXPECT_EQ(launch_arguments(c.action, c.paths, base), c.arguments);
    }
}

}  // namespace
}  // namespace vantrel::gui::main_window
