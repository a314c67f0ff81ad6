// What one row of the archive listing shows, read from the tree.
#pragma once

#include "gui/main_window/archive_tree.h"

#include <cstddef>
#include <optional>
#include <string>

namespace vantrel::gui::main_window {

struct EntryRowData {
    std::string name;  // shown text
    std::string path;  // shown text of the path inside the archive
    std::string size;  // "link" for links; a folder shows what it holds
    std::string extension;
    std::string modified;
    int depth = 0;
    bool is_folder = false;
    bool expanded = false;
    bool is_link = false;
    bool selected = false;
};

// None for a row at or beyond the visible rows.
std::optional<EntryRowData> entry_row_data(const ArchiveTree& tree, size_t row);

// The text after the last ".", upper-cased; empty without one, for a leading
// dot alone ("." names a hidden file) or with nothing after it.
std::string name_extension(const std::string& name);

}  // namespace vantrel::gui::main_window
