// What every window process sets up once its QGuiApplication exists: the
// identifier and icon, the Fusion style, the theme and its system scheme, the
// font, the drop hook, and the look the settings ask for.
#pragma once

#include "core/result.h"
#include "gui/qt/shared/drop_filter.h"
#include "gui/settings/settings.h"

#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <memory>

class QGuiApplication;
class QObject;
class QQmlEngine;
class QQuickWindow;

namespace vantrel::gui {

void set_up_ui_process(QGuiApplication& app, std::shared_ptr<DropHandlers> drops);

// The language and appearance of the settings, on the process's Texts and Theme.
void apply_settings_look(const Settings& settings);

// Runs the event loop; at its normal end waits (bounded) for the settings
// writer, so a change made just before quitting reaches the file.
int run_event_loop();

// The engine the windows of this process are made with (the module's import path set).
void prepare_engine(QQmlEngine& engine);

// A window of the Vantrel module by its file name ("PlainWindow.qml"); a
// markup error comes back as an error and leaves no window.
Result<QQuickWindow*> create_window(QQmlEngine& engine, const QString& file_name);
Result<QQuickWindow*> create_window(QQmlEngine& engine, const QUrl& url);
// The same with its required properties given at creation.
Result<QQuickWindow*> create_window(QQmlEngine& engine, const QString& file_name, const QVariantMap& properties);

}  // namespace vantrel::gui
