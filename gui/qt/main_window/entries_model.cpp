/*
 * Serves a flattened archive tree to Qt views, turning each visible row into a node lookup and
 * each role into a display value. Gestures go to the shared tree functions, which change tree_ and
 * report what moved; the methods here turn that report into Qt's row signals. A view stays correct
 * only if the begin and end signals bracket the tree change and dataChanged follows it. Selection
 * and expansion live in the tree's nodes, so nothing is cached beside it.
 */
#include "gui/qt/main_window/entries_model.h"

#include "core/engine/format_bytes.h"
#include "gui/main_window/entry_row_data.h"
#include "gui/main_window/modified_time_text.h"

#include <utility>

namespace vantrel::gui {

using main_window::ArchiveTreeNode;
using main_window::VisibleRow;

EntriesModel::EntriesModel(main_window::ArchiveTree tree, QObject* parent)
    : QAbstractListModel(parent), tree_(std::move(tree)) {}

int EntriesModel::rowCount(const QModelIndex& parent) const {
    // A list has no rows below a row, so a valid parent gets 0. The count is capped at INT32_MAX
    // because Qt's row numbers are int.
    if (parent.isValid()) return 0;
    return static_cast<int>(std::min<size_t>(tree_.visible_rows.size(), INT32_MAX));
}

QVariant EntriesModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.parent().isValid() || index.row() < 0 || index.row() >= rowCount()) return {};
    // row.node is an index into tree_.nodes, not a row number: a collapsed folder's children have
    // nodes but no visible row.
    const VisibleRow row = tree_.visible_rows[static_cast<size_t>(index.row())];
    const ArchiveTreeNode& node = tree_.nodes[row.node];
    auto text = [](const std::string& s) { return QString::fromStdString(s); };
    switch (role) {
    case Qt::DisplayRole:
    case NameRole:
        return text(node.shown_name());
    case PathRole:
        return text(main_window::shown_path_components(tree_, row.node));
    case SizeRole:
        return text(node.is_link ? "link" : format_bytes(node.size));
    case ExtensionRole:
        return node.is_folder ? QString() : text(main_window::name_extension(node.shown_name()));
    case ModifiedRole:
        // A node without a stored time gives an empty string, so the column stays blank.
        return node.modified ? text(main_window::format_modified_time(*node.modified)) : QString();
    case DepthRole:
        return row.depth;
    case IsFolderRole:
        return node.is_folder;
    case ExpandedRole:
        return node.is_folder && node.expanded;
    case IsLinkRole:
        return node.is_link;
    case SelectedRole:
        return node.selected;
    case HasChildrenRole:
        return node.is_folder && !node.children.empty();
    default:
        return {};
    }
}

QHash<int, QByteArray> EntriesModel::roleNames() const {
    return {{NameRole, "name"},         {PathRole, "path"},          {SizeRole, "size"},
            {ExtensionRole, "extension"}, {ModifiedRole, "modified"}, {DepthRole, "depth"},
            {IsFolderRole, "is_folder"}, {ExpandedRole, "expanded"},  {IsLinkRole, "is_link"},
            {SelectedRole, "selected"}, {HasChildrenRole, "has_children"}};
}

void EntriesModel::row_changed(size_t row) {
    const QModelIndex at = index(static_cast<int>(row));
    // Without a role list Qt takes every role of the row as changed.
    emit dataChanged(at, at);
}

void EntriesModel::set_folder_expanded(size_t row, main_window::ExpandMode mode) {
    // Children sit directly below their folder: with row 4 and 3 rows inserted, the signal covers
    // rows 5 to 7, both ends included.
    const int first = static_cast<int>(row) + 1;
    const auto splice = main_window::set_folder_expanded(tree_, row, mode, [&](const main_window::RowSplice& s) {
        // Qt needs the begin call before the rows change, so this callback has to run ahead of the
        // edit to visible_rows.
        if (s.inserted > 0) beginInsertRows({}, first, first + static_cast<int>(s.inserted) - 1);
        if (s.removed > 0) beginRemoveRows({}, first, first + static_cast<int>(s.removed) - 1);
    });
    if (!splice) return;
    if (splice->inserted > 0) endInsertRows();
    if (splice->removed > 0) endRemoveRows();
    // The folder keeps its row number, since the splice starts below it, but its expanded role is
    // now different.
    row_changed(row);
}

uint64_t EntriesModel::apply_selection(int row, main_window::SelectKind kind) {
    for (size_t changed : main_window::apply_selection(tree_, row, kind)) row_changed(changed);
    return selected_count();
}

int EntriesModel::tree_key(int row, bool right) {
    const main_window::TreeKeyStep step = main_window::tree_key_step(tree_, row, right);
    if (step.change) set_folder_expanded(static_cast<size_t>(row), *step.change);
    return step.row;
}

uint64_t EntriesModel::selected_count() const { return main_window::top_selected_nodes(tree_).size(); }

std::vector<std::string> EntriesModel::selected_paths() const { return main_window::selected_entry_paths(tree_); }

}  // namespace vantrel::gui
