// The folder listing's selection gestures and what follows from the
// selection: the counts the toolbar reads and the paths it hands on.
#pragma once

#include "gui/main_window/folder_listing.h"

#include <cstddef>
#include <filesystem>
#include <vector>

namespace vantrel::gui::main_window {

// 0 only this row, 1 toggle this row, 2 the range from the anchor, 3 clear,
// 4 every row. Kinds 0-2 need a row inside the list; the anchor is clamped
// to the last row first, as rows may have gone since it was set. False when
// nothing was applied.
bool select_folder_rows(std::vector<FolderRow>& rows, size_t& anchor, int row, int kind);

// Selects in `fresh` exactly the rows whose path was selected in `old`.
void keep_selection_by_path(const std::vector<FolderRow>& old, std::vector<FolderRow>& fresh);

// Where a refresh put the row `row` of `old`: the row of `fresh` with its
// path, or -1 when `row` names none or its file is gone.
int same_row_after_refresh(const std::vector<FolderRow>& old, int row, const std::vector<FolderRow>& fresh);

std::vector<std::filesystem::path> selected_paths(const std::vector<FolderRow>& rows);
std::vector<std::filesystem::path> selected_archive_paths(const std::vector<FolderRow>& rows);

struct SelectionCounts {
    int selected = 0;
    int archives = 0;
    bool operator==(const SelectionCounts&) const = default;
};
SelectionCounts selection_counts(const std::vector<FolderRow>& rows);

}  // namespace vantrel::gui::main_window
