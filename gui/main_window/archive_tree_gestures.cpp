/*
 * Keeps the flat list of visible rows in step with the node tree, applies selection gestures and
 * turns the Left and Right keys into steps. visible_rows holds a node index and a depth for each
 * row, parents before children, so a folder's shown descendants are the run of deeper rows right
 * after it. The expanded and selected flags live on the nodes and therefore outlast the rows.
 * tree_key_step changes nothing; the ExpandMode it may return is meant for set_folder_expanded.
 */
#include "gui/main_window/archive_tree_gestures.h"

#include <algorithm>

namespace vantrel::gui::main_window {

namespace {

// The rows below an opened folder: its children and, inside sub-folders that
// are still marked expanded, theirs.
std::vector<VisibleRow> rows_below(const ArchiveTree& tree, uint32_t folder, int32_t depth) {
    // Depth-first walk with an explicit stack. Children are pushed in reverse so that the first
    // one pops first: for an expanded a holding x, followed by b, the stack yields a, x, b.
    std::vector<VisibleRow> rows, stack;
    const auto& children = tree.nodes[folder].children;
    for (auto child = children.rbegin(); child != children.rend(); ++child) stack.push_back({*child, depth + 1});
    while (!stack.empty()) {
        const VisibleRow row = stack.back();
        stack.pop_back();
        rows.push_back(row);
        const ArchiveTreeNode& node = tree.nodes[row.node];
        // A closed sub-folder is listed but not entered. An open one kept its flag while its
        // parent was closed, so its rows come back too.
        if (!node.is_folder || !node.expanded) continue;
        for (auto child = node.children.rbegin(); child != node.children.rend(); ++child)
            stack.push_back({*child, row.depth + 1});
    }
    return rows;
}

}  // namespace

std::optional<RowSplice> set_folder_expanded(ArchiveTree& tree, size_t row, ExpandMode mode,
                                             const SpliceAnnouncer& announce) {
    if (row >= tree.visible_rows.size()) return std::nullopt;
    const VisibleRow at = tree.visible_rows[row];
    ArchiveTreeNode& node = tree.nodes[at.node];
    if (!node.is_folder) return std::nullopt;
    const bool expand = mode == ExpandMode::Toggle ? !node.expanded : mode == ExpandMode::Expand;
    // Without this return, a second Expand would insert the same rows twice.
    if (expand == node.expanded) return std::nullopt;
    RowSplice splice{row, 0, 0};
    auto after = tree.visible_rows.begin() + static_cast<std::ptrdiff_t>(row) + 1;
    if (expand) {
        const std::vector<VisibleRow> rows = rows_below(tree, at.node, at.depth);
        splice.inserted = rows.size();
        // The announcer runs while rows and flag are still old. It must not change visible_rows,
        // as that could invalidate the iterators used next. An empty folder is announced too, with
        // both counts 0.
        if (announce) announce(splice);
        tree.visible_rows.insert(after, rows.begin(), rows.end());
    } else {
        // The first row no deeper than the folder ends its run: closing the first row of depths 1,
        // 2, 3, 2, 1 removes three rows.
        const auto end =
            std::find_if(after, tree.visible_rows.end(), [&](const VisibleRow& r) { return r.depth <= at.depth; });
        splice.removed = static_cast<size_t>(end - after);
        if (announce) announce(splice);
        tree.visible_rows.erase(after, end);
    }
    node.expanded = expand;
    return splice;
}

ExpandMode expand_mode_from_code(int code) {
    if (code == 1) return ExpandMode::Expand;
    if (code == -1) return ExpandMode::Collapse;
    return ExpandMode::Toggle;
}

SelectKind select_kind_from_code(int code) {
    if (code == 0) return SelectKind::Only;
    if (code == 1) return SelectKind::Toggle;
    if (code == 2) return SelectKind::Range;
    return SelectKind::Clear;
}

std::vector<size_t> apply_selection(ArchiveTree& tree, int row, SelectKind kind) {
    if (row < 0) return {};
    const size_t count = tree.visible_rows.size();
    const auto position = static_cast<size_t>(row);
    // Clear needs no existing row, so row 0 of an empty list still clears; a negative row stops
    // every kind.
    if (position >= count && kind != SelectKind::Clear) return {};
    // The result is a difference against this snapshot, so nodes hidden in closed folders can lose
    // their selection without being reported.
    std::vector<bool> before(count);
    for (size_t i = 0; i < count; ++i) before[i] = tree.nodes[tree.visible_rows[i].node].selected;
    auto clear_all = [&] {
        for (ArchiveTreeNode& node : tree.nodes) node.selected = false;
    };
    if (kind == SelectKind::Only) {
        clear_all();
        tree.nodes[tree.visible_rows[position].node].selected = true;
        // The anchor is a node index, not a row, so it stays on its entry when folders above open
        // or close.
        tree.selection_anchor = tree.visible_rows[position].node;
    } else if (kind == SelectKind::Toggle) {
        ArchiveTreeNode& node = tree.nodes[tree.visible_rows[position].node];
        node.selected = !node.selected;
        tree.selection_anchor = tree.visible_rows[position].node;
    } else if (kind == SelectKind::Range) {
        // Without an anchor, or with one hidden in a closed folder, the range is the given row
        // alone. The stored anchor is not moved: from anchor 2, a range to 5 and then one to 1
        // ends as rows 1 to 2.
        size_t anchor = position;
        if (tree.selection_anchor) {
            const auto found = std::find_if(tree.visible_rows.begin(), tree.visible_rows.end(),
                                            [&](const VisibleRow& r) { return r.node == *tree.selection_anchor; });
            if (found != tree.visible_rows.end()) anchor = static_cast<size_t>(found - tree.visible_rows.begin());
        }
        clear_all();
        for (size_t i = std::min(anchor, position); i <= std::max(anchor, position); ++i)
            tree.nodes[tree.visible_rows[i].node].selected = true;
    } else {
        clear_all();
    }
    std::vector<size_t> changed;
    for (size_t i = 0; i < count; ++i)
        if (tree.nodes[tree.visible_rows[i].node].selected != before[i]) changed.push_back(i);
    return changed;
}

TreeKeyStep tree_key_step(const ArchiveTree& tree, int row, bool right) {
    if (row < 0 || static_cast<size_t>(row) >= tree.visible_rows.size()) return {row, std::nullopt};
    const VisibleRow at = tree.visible_rows[static_cast<size_t>(row)];
    const ArchiveTreeNode& node = tree.nodes[at.node];
    if (right) {
        // The first child of an open folder is always the next row.
        if (node.is_folder && node.expanded && !node.children.empty()) return {row + 1, std::nullopt};
        if (node.is_folder && !node.expanded) return {row, ExpandMode::Expand};
        return {row, std::nullopt};
    }
    if (at.depth < 1 || (node.is_folder && node.expanded)) {
        if (node.is_folder && node.expanded) return {row, ExpandMode::Collapse};
        return {row, std::nullopt};
    }
    // Parents precede their children, so searching upwards finds the parent row.
    for (int up = row - 1; up >= 0; --up)
        if (tree.visible_rows[static_cast<size_t>(up)].node == node.parent) return {up, std::nullopt};
    return {row, std::nullopt};
}

}  // namespace vantrel::gui::main_window
