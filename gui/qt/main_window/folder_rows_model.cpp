/*
 * Holds the rows of one folder and tells views of each change in the smallest steps it can.
 * show_rows resets the whole model, refresh_rows turns the difference between old and new rows
 * into removals, insertions and changes, and change_selection reports marks only. Every change of
 * rows_ must sit between the matching begin and end calls, or views lose track of their indexes.
 */
#include "gui/qt/main_window/folder_rows_model.h"

#include <unordered_map>
#include <unordered_set>

namespace vantrel::gui {

using main_window::FolderRow;

namespace {

QString text(const std::string& utf8) { return QString::fromStdString(utf8); }

}  // namespace

FolderRowsModel::FolderRowsModel(QObject* parent) : QAbstractListModel(parent) {}

// A flat list: a valid parent is a row, and rows have no children.
int FolderRowsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant FolderRowsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || static_cast<size_t>(index.row()) >= rows_.size()) return {};
    const FolderRow& row = rows_[static_cast<size_t>(index.row())];
    switch (role) {
    case Name:
        return text(row.name);
    case SizeText:
        return text(row.size);
    case ExtText:
        return text(row.extension);
    case ModifiedText:
        return text(row.modified);
    case IsArchive:
        return row.is_archive;
    case IsFolder:
        return row.is_folder;
    case Selected:
        return row.selected;
    default:
        return {};
    }
}

// Views reach the roles by these names, so a renamed one must be renamed in the markup too.
QHash<int, QByteArray> FolderRowsModel::roleNames() const {
    return {{Name, "name"},         {SizeText, "size_text"},   {ExtText, "ext_text"}, {ModifiedText, "modified_text"},
            {IsArchive, "is_archive"}, {IsFolder, "is_folder"}, {Selected, "selected"}};
}

void FolderRowsModel::show_rows(std::vector<FolderRow> rows) {
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

// Rows are matched by path. With a, b, d shown and a, c, d fresh, a and d keep their order (0,
// then 2), b is removed at row 1, and c is inserted at row 1.
void FolderRowsModel::refresh_rows(std::vector<FolderRow> rows) {
    std::unordered_map<std::string, size_t> fresh_at;
    fresh_at.reserve(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) fresh_at.emplace(rows[i].path.native(), i);

    // The rows that stay must keep their order; a reordering (a rename that
    // moves a name) is shown as a new list.
    size_t last = 0;
    // Without this flag a first match at position 0 would fail the test against last, which also
    // starts at 0, and force a reset.
    bool first = true;
    for (const FolderRow& row : rows_) {
        auto found = fresh_at.find(row.path.native());
        if (found == fresh_at.end()) continue;
        if (!first && found->second <= last) return show_rows(std::move(rows));
        last = found->second;
        first = false;
    }

    // Removals, last first, in runs.
    for (size_t end = rows_.size(); end > 0;) {
        if (fresh_at.contains(rows_[end - 1].path.native())) {
            --end;
            continue;
        }
        size_t begin = end - 1;
        while (begin > 0 && !fresh_at.contains(rows_[begin - 1].path.native())) --begin;
        beginRemoveRows({}, static_cast<int>(begin), static_cast<int>(end - 1));
        rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(begin), rows_.begin() + static_cast<std::ptrdiff_t>(end));
        endRemoveRows();
        end = begin;
    }

    // Insertions in runs, and the kept rows brought up to date.
    size_t at = 0;
    // The rows left in rows_ all occur in `rows` in the same order, so each run of new rows ends
    // at the next kept row or at the end of the list.
    for (size_t next = 0; next < rows.size();) {
        if (at < rows_.size() && rows_[at].path == rows[next].path) {
            if (!(rows_[at] == rows[next])) {
                rows_[at] = std::move(rows[next]);
                const QModelIndex changed = index(static_cast<int>(at));
                emit dataChanged(changed, changed);
            }
            ++at;
            ++next;
            continue;
        }
        size_t run_end = next;
        while (run_end < rows.size() && (at >= rows_.size() || rows_[at].path != rows[run_end].path)) ++run_end;
        // Qt wants the last row inclusive: at 1 with next 1 and run_end 3, rows 1 to 2 are
        // inserted.
        beginInsertRows({}, static_cast<int>(at), static_cast<int>(at + (run_end - next) - 1));
        rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(at), std::make_move_iterator(rows.begin() + static_cast<std::ptrdiff_t>(next)),
                     std::make_move_iterator(rows.begin() + static_cast<std::ptrdiff_t>(run_end)));
        endInsertRows();
        at += run_end - next;
        next = run_end;
    }
}

// `change` may alter marks but not add, remove or reorder rows, as `before` is compared by index.
// When it returns false no view is told, so it must then have changed nothing.
bool FolderRowsModel::change_selection(const std::function<bool(std::vector<FolderRow>&)>& change) {
    std::vector<bool> before(rows_.size());
    for (size_t i = 0; i < rows_.size(); ++i) before[i] = rows_[i].selected;
    if (!change(rows_)) return false;
    for (size_t i = 0; i < rows_.size(); ++i) {
        if (before[i] == rows_[i].selected) continue;
        const QModelIndex changed = index(static_cast<int>(i));
        emit dataChanged(changed, changed, {Selected});
    }
    return true;
}

}  // namespace vantrel::gui
