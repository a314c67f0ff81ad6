#include "gui/qt/shared/desktop_opener.h"

#include <QDesktopServices>
#include <QFile>
#include <QStandardPaths>
#include <QUrl>

namespace vantrel::gui {

bool open_on_desktop(const std::filesystem::path& path) {
    // Qt hands a local file to xdg-open; without it Qt only warns.
    if (QStandardPaths::findExecutable(QStringLiteral("xdg-open")).isEmpty()) return false;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QFile::decodeName(QByteArray::fromStdString(path.native()))));
}

}  // namespace vantrel::gui
