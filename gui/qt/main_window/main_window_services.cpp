/*
 * Supplies the main window's ways out of the process and fills in those a caller left empty. The
 * defaults start this program again as a detached process or hand paths and links to the desktop.
 */
#include "gui/qt/main_window/main_window_services.h"

#include "gui/qt/shared/desktop_opener.h"

#include <QDesktopServices>
#include <QFile>
#include <QProcess>
#include <QStringList>

#include <cstdlib>

namespace vantrel::gui {

namespace {

// The AppImage's own file when the program runs from one, else this executable.
QString own_program() {
    const char* image = std::getenv("APPIMAGE");
    // An APPIMAGE that is set but empty counts as unset, so the program path is never an empty
    // string.
    if (image && *image) return QFile::decodeName(image);
    return QStringLiteral("/proc/self/exe");
}

bool launch_own_program(const std::vector<std::string>& arguments) {
    QStringList list;
    // Arguments are raw file name bytes; decodeName turns them into the QString form that QProcess
    // encodes again for the new process.
    for (const std::string& argument : arguments) list.append(QFile::decodeName(QByteArray::fromStdString(argument)));
    QProcess process;
    process.setProgram(own_program());
    process.setArguments(list);
    // Detached, with this process's standard streams passed on.
    return process.startDetached();
}

}  // namespace

MainWindowServices default_main_window_services() {
    return {
        .launch_self = launch_own_program,
        .open_path = open_on_desktop,
        .open_url = [](const QUrl& url) { return QDesktopServices::openUrl(url); },
        .choose_files = ask_chooser,
        .choose_folder = {},
        .settings = {},
    };
}

// A member the caller set wins over the default. choose_folder and settings pass through as they
// came.
MainWindowServices completed(MainWindowServices given) {
    MainWindowServices own = default_main_window_services();
    if (!given.launch_self) given.launch_self = std::move(own.launch_self);
    if (!given.open_path) given.open_path = std::move(own.open_path);
    if (!given.open_url) given.open_url = std::move(own.open_url);
    if (!given.choose_files) given.choose_files = std::move(own.choose_files);
    return given;
}

}  // namespace vantrel::gui
