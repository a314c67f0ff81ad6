/*
 * Builds the list of folder shortcuts, picks the folder the window starts in, and gives the list
 * to QML as a flat Qt model. user_places() looks at the disk and the mounts afresh on each call,
 * so its result can be passed to set_places() again, which resets the views only when something
 * differs. first_folder() does not use the list; it tries its candidates in turn until one will
 * do.
 */
#include "gui/qt/main_window/places.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStorageInfo>

#include <algorithm>
#include <cstdlib>
#include <system_error>

namespace vantrel::gui {

namespace fs = std::filesystem;

namespace {

// Opening the folder is the test: a missing path, a plain file or a folder without read permission
// sets the error code instead of throwing.
bool readable_folder(const fs::path& path) {
    std::error_code error;
    fs::directory_iterator probe(path, error);
    return !error;
}

// The trailing slashes keep the base folders themselves out: "/media/stick" matches, while
// "/media" and "/" do not, so "/" is not listed twice.
bool user_volume(const QString& root) {
    for (const char* base : {"/media/", "/run/media/", "/mnt/"}) {
        if (root.startsWith(QLatin1String(base))) return true;
    }
    return false;
}

}  // namespace

std::vector<PlaceRecord> user_places() {
    std::vector<PlaceRecord> places;
    const QString home = QDir::cleanPath(QDir::homePath());
    if (!home.isEmpty() && QFileInfo(home).isDir()) places.push_back({QStringLiteral("Home"), home, 4});
    const std::pair<QStandardPaths::StandardLocation, const char*> standard[] = {
        {QStandardPaths::DesktopLocation, "Desktop"},
        {QStandardPaths::DocumentsLocation, "Documents"},
        {QStandardPaths::DownloadLocation, "Downloads"},
    };
    // The index is also the record's kind, so the array above must stay in the order of kinds 0, 1
    // and 2.
    for (int kind = 0; kind < 3; ++kind) {
        const QString path = QStandardPaths::writableLocation(standard[kind].first);
        // Where no such folder is set up, the desktop may be home itself.
        if (path.isEmpty() || !QFileInfo(path).isDir() || QDir::cleanPath(path) == home) continue;
        places.push_back({QString::fromLatin1(standard[kind].second), QDir::cleanPath(path), kind});
    }
    places.push_back({QStringLiteral("/"), QStringLiteral("/"), 3});
    std::vector<PlaceRecord> volumes;
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
        if (!volume.isValid() || !volume.isReady() || !user_volume(volume.rootPath())) continue;
        const QString root = QDir::cleanPath(volume.rootPath());
        // The label is the last part of the mount point: "/media/usb/STICK" is shown as "STICK".
        volumes.push_back({QFileInfo(root).fileName(), root, 3});
    }
    // Sorting by path makes the result independent of the order of the mounts, so the same volumes
    // compare equal in set_places().
    std::sort(volumes.begin(), volumes.end(), [](const PlaceRecord& a, const PlaceRecord& b) { return a.path < b.path; });
    places.insert(places.end(), volumes.begin(), volumes.end());
    return places;
}

fs::path first_folder(const std::optional<fs::path>& named) {
    if (named && readable_folder(*named)) return *named;
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    if (!desktop.isEmpty() && QFileInfo(desktop).isDir()) return fs::path(QFile::encodeName(desktop).toStdString());
    if (const char* home = std::getenv("HOME"); home && *home && readable_folder(home)) return home;
    std::error_code error;
    // With an error code this does not throw when the working folder has been deleted; "." is then
    // the last resort.
    fs::path working = fs::current_path(error);
    return error ? fs::path(".") : working;
}

PlaceRowsModel::PlaceRowsModel(std::vector<PlaceRecord> places, QObject* parent)
    : QAbstractListModel(parent), places_(std::move(places)) {}

void PlaceRowsModel::set_places(std::vector<PlaceRecord> places) {
    if (places == places_) return;
    beginResetModel();
    places_ = std::move(places);
    endResetModel();
}

int PlaceRowsModel::rowCount(const QModelIndex& parent) const {
    // A flat list: a valid parent is one of the rows, and rows have no children.
    return parent.isValid() ? 0 : static_cast<int>(places_.size());
}

QVariant PlaceRowsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || static_cast<size_t>(index.row()) >= places_.size()) return {};
    const PlaceRecord& place = places_[static_cast<size_t>(index.row())];
    switch (role) {
    case Label:
        return place.label;
    case Path:
        return place.path;
    case Kind:
        return place.kind;
    default:
        return {};
    }
}

QHash<int, QByteArray> PlaceRowsModel::roleNames() const {
    return {{Label, "label"}, {Path, "path"}, {Kind, "kind"}};
}

}  // namespace vantrel::gui
