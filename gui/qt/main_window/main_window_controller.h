// The main window's controller: makes the window and its state, the job
// runner and the settings window's controller, fills the context the three
// sides share, and installs every side's handlers before the window shows.
#pragma once

#include "core/result.h"
#include "gui/qt/main_window/main_window_context.h"
#include "gui/qt/main_window/main_window_state.h"
#include "gui/settings/settings.h"

#include <QObject>

#include <filesystem>
#include <memory>
#include <optional>

class QQmlEngine;
class QQuickWindow;

namespace vantrel::gui {

class JobRunner;
class SettingsController;

struct MainWindowSetup {
    Settings settings;
    std::optional<std::filesystem::path> settings_file;
    MainWindowServices services;
};

class MainWindowController {
public:
    // Made on the UI thread with the engine the window is made with.
    static Result<std::unique_ptr<MainWindowController>> create(QQmlEngine& engine, MainWindowSetup setup);
    ~MainWindowController();
    MainWindowController(const MainWindowController&) = delete;
    MainWindowController& operator=(const MainWindowController&) = delete;

    MainWindowState& state() { return state_; }
    QQuickWindow* window() const { return window_.get(); }
    MainWindowContext& context() { return context_; }

    // Ends the window's run: pending prompts answered none, posted results
    // no longer accepted. The caller then waits for the workers.
    void finish();

private:
    MainWindowController(QQmlEngine& engine, MainWindowSetup setup);
    Status make_window();
    void install_frame_handlers();
    void quit();

    QQmlEngine& engine_;
    MainWindowState state_;
    std::unique_ptr<QQuickWindow> window_;
    std::unique_ptr<JobRunner> runner_;
    std::unique_ptr<SettingsController> settings_;
    MainWindowContext context_;
};

}  // namespace vantrel::gui
