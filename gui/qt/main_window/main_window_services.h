// What the main window reaches outside the process: starting vantrel-gui
// again, the desktop's opener for files and web pages, and the file and
// folder dialogs. Tests replace each; an empty member takes the program's own.
#pragma once

#include "gui/qt/choosers/chooser.h"
#include "gui/qt/shared/desktop_opener.h"
#include "gui/qt/settings_window/settings_controller.h"

#include <QString>
#include <QUrl>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

class QQuickWindow;

namespace vantrel::gui {


struct MainWindowServices {
    // Starts vantrel-gui with these arguments (after the program name); false
    // when the process could not be started.
    std::function<bool(const std::vector<std::string>& arguments)> launch_self;
    // Opens a file or folder with the desktop's default application.
    DesktopOpener open_path;
    // Opens a web page in the browser.
    std::function<bool(const QUrl& url)> open_url;
    // Files (Open archive…, Create archive) and folders (Browse…, Extract
    // selected…); empty ones take the program's chooser.
    Chooser choose_files;
    FolderChooser choose_folder;
    // Given to the settings window's controller.
    SettingsServices settings;
};

// The program's own services, each member filled.
MainWindowServices default_main_window_services();

// Every empty member of `given` filled with the program's own.
MainWindowServices completed(MainWindowServices given);

}  // namespace vantrel::gui
