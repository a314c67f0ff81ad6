#include "gui/main_window/archive_tree.h"
#include "gui/main_window/archive_tree_gestures.h"
#include "gui/main_window/entry_row_data.h"
#include "gui/main_window/modified_time_text.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace vantrel::gui::main_window {
namespace {

ListingEntry file(std::string path, uint64_t size = 1) { return {std::nullopt, ListingKind::File, path, size, {}}; }
ListingEntry folder(std::string path) { return {std::nullopt, ListingKind::Folder, path, 0, {}}; }

// Every visible row as "depth:path", one per line.
std::string rows(const ArchiveTree& tree) {
    std::string text;
    for (const VisibleRow& row : tree.visible_rows)
        text += std::to_string(row.depth) + ":" + join_path_components(tree, row.node) + "\n";
    return text;
}

// Every node below the root in pre-order, whether shown or not.
std::string all_nodes(const ArchiveTree& tree, uint32_t node = 0) {
    std::string text;
    for (uint32_t child : tree.nodes[node].children) {
        text += join_path_components(tree, child) + (tree.nodes[child].is_folder ? "/" : "") + " ";
        text += all_nodes(tree, child);
    }
    return text;
}

TEST(ArchiveTree, BuildsNodesFromTheStoredPaths) {
    struct Case {
        const char* what;
        std::vector<ListingEntry> entries;
        std::string nodes;
    } cases[] = {
        {"dots and doubled separators", {file("a/./b//c.txt")}, "a/ a/b/ a/b/c.txt "},
        {"backslashes", {file("a\\b\\c.txt")}, "a/ a/b/ a/b/c.txt "},
        {"a parent reference stays a name", {file("../x")}, "../ ../x "},
        {"nothing usable", {file(""), file("/"), file("."), file("./"), folder("//")}, ""},
        {"a duplicate is kept", {file("d/x"), file("d/x")}, "d/ d/x d/x "},
        {"a file before its folder entry", {file("a/b.txt"), folder("a/")}, "a/ a/b.txt "},
        {"a file named like a folder", {file("a"), file("a/b")}, "a/ a/b a "},
        {"folders first, then lower-case, then bytes", {file("b"), file("B"), file("a"), folder("z")}, "z/ a B b "},
        {"UTF-8 bytes order, not UTF-16 units", {file("\xF0\x9F\x98\x80"), file("\xEF\xBC\xA1")},
         "\xEF\xBC\xA1 \xF0\x9F\x98\x80 "},
        // Both decode to U+FFFD; merging them would lose one folder's files.
        {"raw names that show alike stay apart", {file("\xFF/a"), file("\xFE/b")}, "\xFE/ \xFE/b \xFF/ \xFF/a "},
    };
    for (const Case& c : cases) EXPECT_EQ(all_nodes(build_entry_tree(c.entries)), c.nodes) << c.what;
}

TEST(ArchiveTree, FolderSizesSumEverythingBelowAndSaturate) {
    const ArchiveTree tree = build_entry_tree({file("t/a", 5), file("t/a", 7), file("t/s/b", 3),
                                               {std::nullopt, ListingKind::Symlink, "t/l", 11, {}},
                                               file("big/x", UINT64_MAX), file("big/y", 2)});
    auto size_of = [&](const std::string& path) {
        for (uint32_t node = 1; node < tree.nodes.size(); ++node)
            if (join_path_components(tree, node) == path) return tree.nodes[node].size;
        return uint64_t{0};
    };
    EXPECT_EQ(size_of("t"), 26u);
    EXPECT_EQ(size_of("t/s"), 3u);
    EXPECT_EQ(size_of("big"), UINT64_MAX);
    EXPECT_EQ(tree.nodes[0].size, UINT64_MAX);
}

TEST(ArchiveTree, OnlyASingleTopFolderOpens) {
    struct Case {
        std::vector<ListingEntry> entries;
        std::string rows;
    } cases[] = {
        {{file("top/a"), folder("top/sub/")}, "0:top\n1:top/sub\n1:top/a\n"},
        {{file("top/a"), file("b")}, "0:top\n0:b\n"},
        {{file("only")}, "0:only\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(rows(build_entry_tree(c.entries)), c.rows);
}

TEST(ArchiveTree, RowTexts) {
    const ArchiveTree tree = build_entry_tree({file("x.TAR.gz", 999), file(".profile", 1000), file("a.", 1234567),
                                               {std::nullopt, ListingKind::HardLink, "l.txt", 5, "x.TAR.gz"},
                                               file("d/e", 999950), file("\xFF.bin", 1'000'000'000'000'000'000)});
    struct Case {
        std::string name, size, extension;
        bool is_link;
    } cases[] = {
        // A byte that is not UTF-8 shows as its escape, and sorts as shown.
        {"d", "1000.0 KB", "", false},         {".profile", "1.0 KB", "", false},
        {"\\377.bin", "1000000.0 TB", "BIN", false}, {"a.", "1.2 MB", "", false},
        {"l.txt", "link", "TXT", true},        {"x.TAR.gz", "999 B", "GZ", false},
    };
    ASSERT_EQ(tree.visible_rows.size(), std::size(cases));
    for (size_t row = 0; row < std::size(cases); ++row) {
        const auto data = entry_row_data(tree, row);
        ASSERT_TRUE(data);
        EXPECT_EQ(data->name, cases[row].name);
        EXPECT_EQ(data->size, cases[row].size) << cases[row].name;
        EXPECT_EQ(data->extension, cases[row].extension) << cases[row].name;
        EXPECT_EQ(data->is_link, cases[row].is_link) << cases[row].name;
    }
    EXPECT_FALSE(entry_row_data(tree, std::size(cases)));
}

TEST(ArchiveTree, ExpandingSplicesRowsAndRemembersSubFolders) {
    ArchiveTree tree = build_entry_tree({file("a/s/x"), file("a/y"), file("b")});
    EXPECT_EQ(rows(tree), "0:a\n0:b\n");
    struct Step {
        size_t row;
        ExpandMode mode;
        std::optional<size_t> inserted, removed;
        std::string rows;
    } steps[] = {
        {0, ExpandMode::Expand, 2, 0, "0:a\n1:a/s\n1:a/y\n0:b\n"},
        {0, ExpandMode::Expand, std::nullopt, std::nullopt, "0:a\n1:a/s\n1:a/y\n0:b\n"},
        {1, ExpandMode::Toggle, 1, 0, "0:a\n1:a/s\n2:a/s/x\n1:a/y\n0:b\n"},
        {0, ExpandMode::Collapse, 0, 3, "0:a\n0:b\n"},
        {1, ExpandMode::Toggle, std::nullopt, std::nullopt, "0:a\n0:b\n"},  // a file
        {9, ExpandMode::Toggle, std::nullopt, std::nullopt, "0:a\n0:b\n"},
        {0, ExpandMode::Toggle, 3, 0, "0:a\n1:a/s\n2:a/s/x\n1:a/y\n0:b\n"},
    };
    for (const Step& step : steps) {
        const auto splice = set_folder_expanded(tree, step.row, step.mode);
        EXPECT_EQ(splice.has_value(), step.inserted.has_value()) << step.rows;
        if (splice && step.inserted) {
            EXPECT_EQ(splice->row, step.row);
            EXPECT_EQ(splice->inserted, *step.inserted);
            EXPECT_EQ(splice->removed, *step.removed);
        }
        EXPECT_EQ(rows(tree), step.rows);
    }
}

TEST(ArchiveTree, ExpanderCodesAreNotPassedThrough) {
    // A row click sends 0, which means toggle, never collapse.
    EXPECT_EQ(expand_mode_from_code(0), ExpandMode::Toggle);
    EXPECT_EQ(expand_mode_from_code(1), ExpandMode::Expand);
    EXPECT_EQ(expand_mode_from_code(-1), ExpandMode::Collapse);
    EXPECT_EQ(expand_mode_from_code(2), ExpandMode::Toggle);
}

std::string selected(const ArchiveTree& tree) {
    std::string text;
    for (uint32_t node = 1; node < tree.nodes.size(); ++node)
        if (tree.nodes[node].selected) text += join_path_components(tree, node) + " ";
    return text;
}

TEST(ArchiveTree, SelectionKinds) {
    struct Step {
        int row;
        int kind;
        std::vector<size_t> changed;
        std::string selected;
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;
    } cases[] = {
        {"a plain click selects only its row",
         {{1, 1, {1}, "top/b "}, {2, 1, {2}, "top/b top/c "}, {3, 0, {1, 2, 3}, "top/d "}, {3, 0, {}, "top/d "}}},
        {"a range reaches from the last plain click", {{1, 0, {1}, "top/b "}, {3, 2, {2, 3}, "top/b top/c top/d "}}},
        {"a plain click beyond the rows does nothing", {{1, 0, {1}, "top/b "}, {99, 0, {}, "top/b "}}},
        {"toggle twice", {{1, 1, {1}, "top/b "}, {1, 1, {1}, ""}}},
        {"range from the anchor", {{3, 1, {3}, "top/d "}, {1, 2, {1, 2}, "top/b top/c top/d "}}},
        {"range without an anchor selects the row", {{2, 2, {2}, "top/c "}}},
        {"clear, and unknown kinds clear", {{1, 1, {1}, "top/b "}, {2, 1, {2}, "top/b top/c "}, {0, 7, {1, 2}, ""}}},
        {"clear beyond the rows", {{1, 1, {1}, "top/b "}, {99, 3, {1}, ""}}},
        {"other kinds beyond the rows do nothing", {{1, 1, {1}, "top/b "}, {99, 1, {}, "top/b "}}},
        {"a negative row does nothing", {{1, 1, {1}, "top/b "}, {-1, 3, {}, "top/b "}}},
    };
    for (const Case& c : cases) {
        ArchiveTree tree = build_entry_tree({file("top/b"), file("top/c"), file("top/d")});
        for (const Step& step : c.steps) {
            EXPECT_EQ(apply_selection(tree, step.row, select_kind_from_code(step.kind)), step.changed) << c.what;
            EXPECT_EQ(selected(tree), step.selected) << c.what;
        }
    }
}

TEST(ArchiveTree, RangeAfterTheAnchorsFolderClosesSelectsTheClickedRow) {
    ArchiveTree tree = build_entry_tree({file("top/f/x"), file("top/y")});
    ASSERT_TRUE(set_folder_expanded(tree, 1, ExpandMode::Expand));  // top, top/f, top/f/x, top/y
    apply_selection(tree, 2, SelectKind::Only);
    set_folder_expanded(tree, 1, ExpandMode::Collapse);
    apply_selection(tree, 2, SelectKind::Range);
    EXPECT_EQ(selected(tree), "top/y ");
}

TEST(ArchiveTree, ClearingReachesHiddenRowsAndTopSelectionCountsFoldersOnce) {
    ArchiveTree tree = build_entry_tree({file("top/f/x"), file("top/y")});
    set_folder_expanded(tree, 1, ExpandMode::Expand);
    apply_selection(tree, 1, SelectKind::Toggle);  // top/f
    apply_selection(tree, 2, SelectKind::Toggle);  // top/f/x inside it
    EXPECT_EQ(top_selected_nodes(tree).size(), 1u);
    EXPECT_EQ(selected_entry_paths(tree), std::vector<std::string>{"top/f"});
    set_folder_expanded(tree, 1, ExpandMode::Collapse);
    apply_selection(tree, 0, SelectKind::Clear);
    EXPECT_EQ(selected(tree), "");
}

TEST(ArchiveTree, SelectedPathsKeepTheRawBytes) {
    ArchiveTree tree = build_entry_tree({file("top/caf\xE9.txt"), file("top/b")});
    apply_selection(tree, 2, SelectKind::Toggle);
    EXPECT_EQ(selected_entry_paths(tree), std::vector<std::string>{"top/caf\xE9.txt"});
    EXPECT_EQ(entry_row_data(tree, 2)->path, "top/caf\\351.txt");
}

TEST(ArchiveTree, LeftAndRightWalkTheTree) {
    // 0:top 1:top/e(empty) 2:top/f 3:top/z
    ArchiveTree tree = build_entry_tree({folder("top/e/"), file("top/f/x"), file("top/z")});
    set_folder_expanded(tree, 1, ExpandMode::Expand);
    struct Case {
        int row;
        bool right;
        int target;
        std::optional<ExpandMode> change;
    } cases[] = {
        {2, true, 2, ExpandMode::Expand},     // a closed folder opens in place
        {0, true, 1, std::nullopt},           // an open folder goes to its first child
        {1, true, 1, std::nullopt},           // an open empty folder stays
        {3, true, 3, std::nullopt},           // a file stays
        {3, false, 0, std::nullopt},          // a child goes to its parent
        {1, false, 1, ExpandMode::Collapse},  // an open folder closes
        {0, false, 0, ExpandMode::Collapse},
        {9, true, 9, std::nullopt},
        {-1, false, -1, std::nullopt},
    };
    for (const Case& c : cases) {
        const TreeKeyStep step = tree_key_step(tree, c.row, c.right);
        EXPECT_EQ(step.row, c.target) << c.row << (c.right ? " right" : " left");
        EXPECT_EQ(step.change, c.change) << c.row << (c.right ? " right" : " left");
    }
    const ArchiveTree flat = build_entry_tree({file("a"), file("b")});
    EXPECT_EQ(tree_key_step(flat, 1, false).row, 1);  // a top-level file has no parent row
}

class ModifiedTime : public ::testing::Test {
protected:
    void TearDown() override { zone(nullptr); }
    void zone(const char* name) {
        if (name) ::setenv("TZ", name, 1);
        else ::unsetenv("TZ");
        ::tzset();
    }
};

TEST_F(ModifiedTime, EachTimeUsesItsOwnOffset) {
    struct Case {
        const char* zone;
        int64_t time;
        const char* text;
    } cases[] = {
        {"UTC", 0, "1970-01-01 00:00"},
        {"UTC", 253402300799, "9999-12-31 23:59"},
        {"UTC", 253402300800, ""},
        {"UTC", -377705116801, ""},  // before -9999-01-01
        {"Europe/Berlin", 1704067200, "2024-01-01 01:00"},  // winter: +1
        {"Europe/Berlin", 1719792000, "2024-07-01 02:00"},  // summer: +2
        {"America/New_York", 1719792000, "2024-06-30 20:00"},
        {"America/New_York", 1704067200, "2023-12-31 19:00"},
        {"Pacific/Kiritimati", 253402300799, ""},  // past 9999 once the offset is added
    };
    for (const Case& c : cases) {
        zone(c.zone);
        EXPECT_EQ(format_modified_time(c.time), c.text) << c.zone << " " << c.time;
    }
}

}  // namespace
}  // namespace vantrel::gui::main_window
