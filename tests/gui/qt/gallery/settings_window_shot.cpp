// The settings window as its controller opens it, for screenshots: the
// settings file of the environment, then optionally a tab (0-3) and "reset"
// to lay the reset confirmation over it.
#include "gui/qt/settings_window/settings_controller.h"
#include "gui/qt/start_up/start_up_messages.h"
#include "gui/qt/shared/ui_process.h"
#include "gui/settings/settings_file.h"

#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdlib>
#include <cstring>
#include <memory>

Q_IMPORT_QML_PLUGIN(VantrelPlugin)

int main(int argc, char** argv) {
    const int tab = argc > 1 ? std::atoi(argv[1]) : 0;
    const bool reset = argc > 2 && std::strcmp(argv[2], "reset") == 0;
    int qt_argc = 1;
    QGuiApplication app(qt_argc, argv);
    vantrel::gui::set_up_ui_process(app, std::make_shared<vantrel::gui::DropHandlers>());
    const auto path = vantrel::gui::settings_path();
    const vantrel::gui::Settings settings = path ? vantrel::gui::load_settings(*path) : vantrel::gui::Settings{};
    vantrel::gui::apply_settings_look(settings);

    QQmlEngine engine;
    vantrel::gui::prepare_engine(engine);
    vantrel::gui::SettingsController controller(engine, settings, path);
    controller.show_settings();
    if (!controller.window()) return 1;
    controller.window()->setProperty("current_tab", tab);
    controller.window()->setProperty("reset_dialog_visible", reset);
    return vantrel::gui::run_event_loop();
}
