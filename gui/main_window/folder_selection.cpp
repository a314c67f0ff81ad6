/*
 * Applies selection gestures to the rows' own flags and derives paths and counts from them. The
 * anchor is a row number owned by the caller. After a refresh, keep_selection_by_path and
 * same_row_after_refresh carry state over by path, because row numbers may have shifted.
 */
#include "gui/main_window/folder_selection.h"

#include <algorithm>
#include <unordered_set>

namespace vantrel::gui::main_window {

bool select_folder_rows(std::vector<FolderRow>& rows, size_t& anchor, int row, int kind) {
    const bool valid = row >= 0 && static_cast<size_t>(row) < rows.size();
    // A negative row wraps to a huge number here, so this is used only once valid has been
    // checked.
    const auto at = static_cast<size_t>(row);
    switch (kind) {
    case 0:
        if (!valid) return false;
        for (FolderRow& each : rows) each.selected = false;
        rows[at].selected = true;
        anchor = at;
        return true;
    case 1:
        if (!valid) return false;
        rows[at].selected = !rows[at].selected;
        anchor = at;
        return true;
    case 2: {
        if (!valid) return false;
        // A valid row implies a non-empty list, so the subtraction cannot wrap. With anchor 9,
        // four rows and row 1, the anchor counts as 3 and rows 1 to 3 are selected.
        const size_t from = std::min(anchor, rows.size() - 1);
        const size_t low = std::min(from, at);
        const size_t high = std::max(from, at);
        for (size_t i = 0; i < rows.size(); ++i) rows[i].selected = i >= low && i <= high;
        return true;
    }
    case 3:
    case 4:
        // These two kinds ignore the row and leave the anchor where it was.
        for (FolderRow& each : rows) each.selected = kind == 4;
        return true;
    default:
        return false;
    }
}

void keep_selection_by_path(const std::vector<FolderRow>& old, std::vector<FolderRow>& fresh) {
    // Paths are normalised on both sides, so "/a/./b" and "/a/b" match; the set avoids scanning
    // the old rows for each fresh one.
    std::unordered_set<std::string> chosen;
    for (const FolderRow& row : old) {
        if (row.selected) chosen.insert(row.path.lexically_normal().native());
    }
    // This overwrites flags already set in fresh, and a new file starts unselected.
    for (FolderRow& row : fresh) row.selected = chosen.contains(row.path.lexically_normal().native());
}

int same_row_after_refresh(const std::vector<FolderRow>& old, int row, const std::vector<FolderRow>& fresh) {
    if (row < 0 || static_cast<size_t>(row) >= old.size()) return -1;
    const std::filesystem::path& path = old[static_cast<size_t>(row)].path;
    for (size_t i = 0; i < fresh.size(); ++i) {
        if (fresh[i].path == path) return static_cast<int>(i);
    }
    return -1;
}

std::vector<std::filesystem::path> selected_paths(const std::vector<FolderRow>& rows) {
    std::vector<std::filesystem::path> paths;
    for (const FolderRow& row : rows) {
        if (row.selected) paths.push_back(row.path);
    }
    return paths;
}

std::vector<std::filesystem::path> selected_archive_paths(const std::vector<FolderRow>& rows) {
    std::vector<std::filesystem::path> paths;
    for (const FolderRow& row : rows) {
        if (row.selected && row.is_archive) paths.push_back(row.path);
    }
    return paths;
}

SelectionCounts selection_counts(const std::vector<FolderRow>& rows) {
    SelectionCounts counts;
    for (const FolderRow& row : rows) {
        if (!row.selected) continue;
        ++counts.selected;
        if (row.is_archive) ++counts.archives;
    }
    return counts;
}

}  // namespace vantrel::gui::main_window
