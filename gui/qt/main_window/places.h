// The places column and the first folder shown: the home folder, the user's
// Desktop, Documents and Downloads folders (each only when it exists), then "/" and
// the mounted user volumes; the first folder is the one named at start-up,
// else Desktop, else HOME, else the working folder.
#pragma once

#include <QAbstractListModel>
#include <QString>

#include <filesystem>
#include <optional>
#include <vector>

namespace vantrel::gui {

struct PlaceRecord {
    QString label;
    QString path;
    int kind = 0;  // 0 Desktop, 1 Documents, 2 Downloads, 3 a volume, 4 Home
    bool operator==(const PlaceRecord&) const = default;
};

std::vector<PlaceRecord> user_places();

// An existing readable folder named at start-up wins; otherwise the Desktop
// rule applies.
std::filesystem::path first_folder(const std::optional<std::filesystem::path>& named);

class PlaceRowsModel : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role { Label = Qt::UserRole + 1, Path, Kind };

    explicit PlaceRowsModel(std::vector<PlaceRecord> places, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const std::vector<PlaceRecord>& places() const { return places_; }
    void set_places(std::vector<PlaceRecord> places);

private:
    std::vector<PlaceRecord> places_;
};

}  // namespace vantrel::gui
