/*
 * Prepares a window process and makes its windows. The setup puts the style, theme, font and event
 * filters on the application; the settings then choose the language and may fix the colour scheme.
 * The create_window overloads all end in one helper, which gives either a live window or an error
 * naming the markup file. The end of the event loop also waits for the settings saves.
 */
#include "gui/qt/shared/ui_process.h"

#include "gui/qt/start_up/first_frame_report.h"
#include "gui/qt/accessibility/own_accessibility.h"
#include "gui/qt/appearance/system_color_scheme.h"
#include "gui/qt/shared/texts.h"
#include "gui/qt/appearance/theme.h"
#include "gui/qt/shared/ui_language_step.h"
#include "gui/qt/shared/window_fit.h"
#include "gui/qt/shared/window_parent.h"
#include "gui/settings/settings_writer.h"
#include "shellmenu/shell_entries.h"

#include <QFont>
#include <QGuiApplication>
#include <QIcon>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QQuickWindow>

namespace vantrel::gui {

namespace {

// Every window agrees on the body font whatever the platform theme says.
void apply_application_font(const Theme& theme) {
    QFont font(theme.font_family());
    // The Thai family stands second, so Qt turns to it for letters the first one lacks.
    font.setFamilies({theme.font_family(), QString::fromLatin1(thai_font_family)});
    font.setPixelSize(theme.body_text_size());
    QGuiApplication::setFont(font);
}

}  // namespace

void set_up_ui_process(QGuiApplication& app, std::shared_ptr<DropHandlers> drops) {
    QGuiApplication::setApplicationName(QStringLiteral("Vantrel"));
    QGuiApplication::setDesktopFileName(
        QString::fromLatin1(shellmenu::kApplicationId.data(), qsizetype(shellmenu::kApplicationId.size())));
    QGuiApplication::setWindowIcon(QIcon(QStringLiteral(":/Vantrel/icons/vantrel-gui.png")));
    // The style has to be chosen before any markup that imports Qt Quick Controls is loaded; later
    // it has no effect.
    QQuickStyle::setStyle(QStringLiteral("Fusion"));

    Theme& theme = Theme::instance();
    auto* system = new SystemColorScheme(&app);
    QObject::connect(system, &SystemColorScheme::dark_changed, &theme, &Theme::set_system_dark);
    system->start();
    // Copied once by hand, so the theme has the right scheme even when start() emitted no change.
    theme.set_system_dark(system->dark());

    apply_language_font(theme);
    apply_application_font(theme);
    // Later font changes come through this signal; the first font was applied by the direct call
    // above. With the application as context, the connection ends with it.
    QObject::connect(&theme, &Theme::font_changed, &app, [&theme] { apply_application_font(theme); });

    // Qt runs the filter installed last first, so this order matters: the fit cuts a new window's
    // size before the parent filter centres it. The other way round, a window cut from 1000 to 800
    // pixels would be centred as 1000 wide, 100 pixels too far left.
    app.installEventFilter(new DropFilter(std::move(drops), &app));
    app.installEventFilter(new WindowParentFilter(&app));
    app.installEventFilter(new WindowFitFilter(&app));
    install_own_accessibility();
    report_first_frame_if_asked(app);
}

void apply_settings_look(const Settings& settings) {
    apply_ui_language(settings.language);
    // System leaves the theme following the system.
    if (settings.appearance == Appearance::Dark) Theme::instance().set_color_scheme(1);
    if (settings.appearance == Appearance::Light) Theme::instance().set_color_scheme(2);
}

int run_event_loop() {
    const int status = QGuiApplication::exec();
    finish_settings_saves();
    return status;
}

void prepare_engine(QQmlEngine& engine) { engine.addImportPath(QStringLiteral("qrc:/")); }

Result<QQuickWindow*> create_window(QQmlEngine& engine, const QString& file_name) {
    return create_window(engine, QUrl(QStringLiteral("qrc:/Vantrel/") + file_name));
}

namespace {

// Null `properties` means a plain create. The component is needed only while creating and goes at
// the end of the call; the window stays, without a parent set here, and belongs to the caller.
Result<QQuickWindow*> create_window_from(QQmlEngine& engine, const QUrl& url, const QVariantMap* properties) {
    QQmlComponent component(&engine, url);
    const auto failed = [&] {
        return EngineError(ErrorKind::Message, component.errorString().trimmed().toStdString())
            .add_context("creating the window " + url.fileName().toStdString());
    };
    // Qt 6.4 crashes creating with initial properties from a component not ready.
    if (properties && !component.isReady()) return failed();
    QObject* object = properties ? component.createWithInitialProperties(*properties) : component.create();
    // Null both when creation failed and when the markup's root is no window. Such a root is
    // deleted below, and deleting null does nothing.
    auto* window = qobject_cast<QQuickWindow*>(object);
    if (!window) {
        delete object;
        return failed();
    }
    return window;
}

}  // namespace

Result<QQuickWindow*> create_window(QQmlEngine& engine, const QUrl& url) {
    return create_window_from(engine, url, nullptr);
}

Result<QQuickWindow*> create_window(QQmlEngine& engine, const QString& file_name, const QVariantMap& properties) {
    return create_window_from(engine, QUrl(QStringLiteral("qrc:/Vantrel/") + file_name), &properties);
}

}  // namespace vantrel::gui
