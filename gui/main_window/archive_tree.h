// The archive's entries as a folder tree with the rows the listing shows:
// the rows are the pre-order walk that descends only into expanded folders.
// Names keep their raw bytes (the folder map's key and what a selection
// sends to the engine); the shown text of invalid UTF-8 is for display only.
#pragma once

#include "gui/main_window/listing_entry.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vantrel::gui::main_window {

struct ArchiveTreeNode {
    std::optional<int64_t> modified;  // files and links only
    std::string name;                 // the component's bytes
    std::string shown_name;           // as shown_text shows it
    std::vector<uint32_t> children;
    uint32_t parent = 0;
    uint64_t size = 0;  // a folder: the saturating sum of everything below it
    bool is_folder = false;
    bool is_link = false;
    bool expanded = false;
    bool selected = false;
};

struct VisibleRow {
    uint32_t node = 0;
    int32_t depth = 0;
    bool operator==(const VisibleRow&) const = default;
};

struct ArchiveTree {
    std::optional<uint32_t> selection_anchor;
    std::vector<ArchiveTreeNode> nodes;  // 0 is the unnamed root, never shown
    std::vector<VisibleRow> visible_rows;
};

ArchiveTree build_entry_tree(std::vector<ListingEntry> entries);

// The node's names from the top level down, joined with "/"; the root gives "".
std::string join_path_components(const ArchiveTree& tree, uint32_t node);
// The same with the shown names, for display.
std::string shown_path_components(const ArchiveTree& tree, uint32_t node);

// Selected nodes with no selected folder above them: a selected folder stands
// for everything inside it. In node order.
std::vector<uint32_t> top_selected_nodes(const ArchiveTree& tree);

// The raw paths of the top-selected nodes, as an extraction of the selection takes them.
std::vector<std::string> selected_entry_paths(const ArchiveTree& tree);

}  // namespace vantrel::gui::main_window
