// What the listing's gestures do to the tree: opening and closing folders,
// the selection kinds and the Left and Right keys. Each change says which
// rows it touched, so a model reports exactly those to its view.
#pragma once

#include "gui/main_window/archive_tree.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace vantrel::gui::main_window {

// Rows spliced in or out directly after `row`, which itself changed.
struct RowSplice {
    size_t row = 0;
    size_t inserted = 0;
    size_t removed = 0;
};

enum class ExpandMode { Collapse = 0, Expand = 1, Toggle = 2 };

// Hears the splice after it is worked out and before the rows change, so a
// model can announce it to its views.
using SpliceAnnouncer = std::function<void(const RowSplice&)>;

// None when nothing changed: a row beyond the list, a file, or the state asked for already.
std::optional<RowSplice> set_folder_expanded(ArchiveTree& tree, size_t row, ExpandMode mode,
                                             const SpliceAnnouncer& announce = {});

// The row expander's codes: 1 expands, -1 collapses, anything else toggles.
ExpandMode expand_mode_from_code(int code);

// The selection gestures: 0 selects only that row (a plain click), 1 toggles,
// 2 selects the range from the anchor, 3 and every other value clear. Each but
// clearing makes the row the anchor.
enum class SelectKind { Only = 0, Toggle = 1, Range = 2, Clear = 3 };
SelectKind select_kind_from_code(int code);

// The visible rows whose selection changed, in row order.
std::vector<size_t> apply_selection(ArchiveTree& tree, int row, SelectKind kind);

// Left or Right on `row`: the row that becomes current, and the folder
// change to make on `row` first (if any). Rows outside the list come back unchanged.
struct TreeKeyStep {
    int row = 0;
    std::optional<ExpandMode> change;
};
TreeKeyStep tree_key_step(const ArchiveTree& tree, int row, bool right);

}  // namespace vantrel::gui::main_window
