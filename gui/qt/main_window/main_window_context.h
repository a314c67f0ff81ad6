// What the three sides of the main window's controller share: the window's
// state, its job runner, the settings, the dispatcher workers post through,
// the outside services, the open archive, and the hooks each side subscribes
// to. The controller owns it; every handler runs on the UI thread.
#pragma once

#include "gui/qt/main_window/hook_list.h"
#include "gui/qt/main_window/main_window_services.h"
#include "gui/qt/main_window/opened_archive.h"

#include <QPointer>
#include <QString>

#include <filesystem>
#include <functional>
#include <optional>

class QQuickWindow;

namespace vantrel::gui {

class FirstFrameGate;
class JobRunner;
class MainWindowState;
class SettingsController;
class UiDispatcher;

struct MainWindowHooks {
    // An archive starts opening; what was kept of the last one is stale.
    HookList<> archive_opening;
    // A listing finished and `archive` holds the opened archive.
    HookList<> archive_listed;
    // The listing failed, or the open archive was closed.
    HookList<> archive_closed;
    // The UI language changed: texts taken from the tables are computed again.
    HookList<> language_changed;
    // A stored setting changed (in the settings window or the main window).
    HookList<> settings_changed;
    // A valid reserve was typed in the settings window, as typed.
    HookList<QString> reserve_typed;
    // The job runner published a new view of the window's job.
    HookList<> job_view_changed;
};

struct MainWindowContext {
    // Null once the window is gone: handlers then do nothing.
    QPointer<MainWindowState> state;
    QPointer<QQuickWindow> window;
    JobRunner* runner = nullptr;
    SettingsController* settings = nullptr;
    UiDispatcher* dispatcher = nullptr;
    // What the window's first frame does not show waits for it; none waits for nothing.
    FirstFrameGate* first_frame = nullptr;
    MainWindowServices services;
    std::optional<OpenedArchive> archive;
    // Opens an archive in this window (the start-up argument, File > Open…,
    // a drop, View and an activated archive row all come here). Installed by
    // the archive side, which ignores it while a job of the window runs.
    std::function<void(const std::filesystem::path& archive)> open_archive;
    // A passing notice over the content (the controller's; none shows nothing).
    std::function<void(const QString& text, bool is_error)> show_notice;
    MainWindowHooks hooks;
};

// A job of the window is preparing, verifying, extracting or pausing.
bool window_job_active(const MainWindowContext& context);

// The state when the window still lives; otherwise null, and a debug or test
// build stops: a handler outliving its window is a wiring fault.
MainWindowState* live_state(const MainWindowContext& context);

}  // namespace vantrel::gui
