// The folder listing's rows as a list model. A new folder replaces the rows
// at once; a refresh of the same folder is applied as removals, insertions
// and changed rows, so a view keeps its scroll position (a reset would send
// it back to the top). A selection change touches only the rows whose mark
// changed.
#pragma once

#include "gui/main_window/folder_listing.h"

#include <QAbstractListModel>

#include <functional>
#include <vector>

namespace vantrel::gui {

class FolderRowsModel : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role { Name = Qt::UserRole + 1, SizeText, ExtText, ModifiedText, IsArchive, IsFolder, Selected };

    explicit FolderRowsModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The rows shown: the folder browser keeps no copy of its own, so a
    // large folder is never copied on the UI thread.
    const std::vector<main_window::FolderRow>& rows() const { return rows_; }

    void show_rows(std::vector<main_window::FolderRow> rows);
    void refresh_rows(std::vector<main_window::FolderRow> rows);
    // Runs `change` on the rows, then tells the views of the rows whose mark
    // changed; false when `change` applied nothing.
    bool change_selection(const std::function<bool(std::vector<main_window::FolderRow>&)>& change);

private:
    std::vector<main_window::FolderRow> rows_;
};

}  // namespace vantrel::gui
