// The archive listing's rows: the visible rows of the archive tree as a list
// model, and the gestures that change them, each reporting exactly the rows
// it touched. Read-only for views; UI thread only.
#pragma once

#include "gui/main_window/archive_tree.h"
#include "gui/main_window/archive_tree_gestures.h"

#include <QAbstractListModel>

#include <cstdint>
#include <string>
#include <vector>

namespace vantrel::gui {

class EntriesModel final : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        NameRole = Qt::UserRole + 1,
        PathRole,
        SizeRole,
        ExtensionRole,
        ModifiedRole,
        DepthRole,
        IsFolderRole,
        ExpandedRole,
        IsLinkRole,
        SelectedRole,
        HasChildrenRole,
    };

    explicit EntriesModel(main_window::ArchiveTree tree = {}, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void set_folder_expanded(size_t row, main_window::ExpandMode mode);
    // A selection gesture on a row; returns the count of top-selected entries.
    uint64_t apply_selection(int row, main_window::SelectKind kind);
    // Left or Right on a row: the row that becomes current.
    int tree_key(int row, bool right);

    uint64_t selected_count() const;
    // The raw paths an extraction of the selection takes.
    std::vector<std::string> selected_paths() const;
    const main_window::ArchiveTree& tree() const { return tree_; }

private:
    void row_changed(size_t row);

    main_window::ArchiveTree tree_;
};

}  // namespace vantrel::gui
