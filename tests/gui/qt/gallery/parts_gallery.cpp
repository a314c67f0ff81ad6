// A window showing every shared part, started as the program starts its
// windows (settings' language and appearance, theme, font), for screenshots.
// "dialog" as the argument lays the replace dialog over the parts.
#include "gui/qt/start_up/start_up_messages.h"
#include "gui/qt/shared/ui_process.h"
#include "gui/settings/settings_file.h"

#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>
#include <cstring>
#include <memory>

Q_IMPORT_QML_PLUGIN(VantrelPlugin)

int main(int argc, char** argv) {
    const bool dialog = argc > 1 && std::strcmp(argv[1], "dialog") == 0;
    int qt_argc = 1;
    QGuiApplication app(qt_argc, argv);
    vantrel::gui::set_up_ui_process(app, std::make_shared<vantrel::gui::DropHandlers>());
    const auto path = vantrel::gui::settings_path();
    vantrel::gui::apply_settings_look(path ? vantrel::gui::load_settings(*path) : vantrel::gui::Settings{});

    QQmlEngine engine;
    vantrel::gui::prepare_engine(engine);
    auto window = vantrel::gui::create_window(engine, QUrl::fromLocalFile(QStringLiteral(VANTREL_GALLERY_QML)));
    if (!window.ok()) {
        std::fprintf(stderr, "gallery: %s\n", window.error().full_text().c_str());
        return 1;
    }
    std::unique_ptr<QQuickWindow> owned(*window);
    owned->setProperty("dialog_shown", dialog);
    owned->show();
    return QGuiApplication::exec();
}
