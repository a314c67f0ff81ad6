// The main window's controller: makes the window and its state, the job
// runner, the settings window's controller, the folder browser and the
// prompts, fills the context the three sides share, and installs every
// side's handlers before the window shows.
#pragma once

#include "core/result.h"
#include "gui/jobs/job_worker.h"
#include "gui/qt/shared/drop_filter.h"
#include "gui/qt/shared/first_frame_gate.h"
#include "gui/qt/main_window/about_window.h"
#include "gui/qt/main_window/main_window_context.h"
#include "gui/qt/main_window/main_window_state.h"
#include "gui/settings/settings.h"

#include <QObject>
#include <QTimer>

#include <filesystem>
#include <memory>
#include <optional>

class QQmlEngine;
class QQuickWindow;

namespace vantrel::gui {

class FolderBrowser;
class JobRunner;
class MainWindowPrompts;
class SettingsController;

struct MainWindowSetup {
    Settings settings;
    std::optional<std::filesystem::path> settings_file;
    MainWindowServices services;
    // The archive or folder named at start-up.
    std::optional<std::filesystem::path> start;
    // The process's drop hook; none leaves drops alone.
    std::shared_ptr<DropHandlers> drops;
    // Asks whether the file manager's entries are there (off the UI thread);
    // empty asks the file manager's entries themselves.
    std::function<bool()> probe_context_menu;
    // The body of the window's job workers; empty runs the real one.
    std::function<void(jobs::WorkerStart, const jobs::JobEventSink&, const jobs::WorkerPrompts&)> worker;
    // What About shows and "Check for updates" opens; empty shows neither.
    QString web_address = product_web_address();
};

class MainWindowController : public QObject {
    Q_OBJECT

public:
    // Made on the UI thread with the engine the window is made with.
    static Result<std::unique_ptr<MainWindowController>> create(QQmlEngine& engine, MainWindowSetup setup);
    ~MainWindowController() override;

    MainWindowState& state() { return state_; }
    QQuickWindow* window() const { return window_.get(); }
    MainWindowContext& context() { return context_; }
    FolderBrowser& folder_browser() { return *folder_browser_; }
    AboutWindow& about_window() { return *about_; }

    // After the handlers: opens the archive named at start-up (a folder is
    // shown instead, by the browser).
    void start();
    // Ends the window's run: pending prompts answered none, posted results
    // no longer accepted. The caller then waits for the workers.
    void finish();

    // A message over the window for six seconds (a newer one starts again).
    void show_notice(const QString& text, bool is_error);

private:
    MainWindowController(QQmlEngine& engine, MainWindowSetup& setup);
    Status make_window();
    void fill_from_settings();
    void install_frame_handlers();
    void install_drops();
    void probe_context_menu();
    void apply_language_texts();
    void quit();
    bool opens_archive_at_start() const;

    QQmlEngine& engine_;
    MainWindowState state_;
    std::unique_ptr<QQuickWindow> window_;
    FirstFrameGate first_frame_;
    std::unique_ptr<JobRunner> runner_;
    std::unique_ptr<SettingsController> settings_;
    std::unique_ptr<FolderBrowser> folder_browser_;
    std::unique_ptr<MainWindowPrompts> prompts_;
    QString web_address_;
    std::unique_ptr<AboutWindow> about_;
    MainWindowContext context_;
    std::optional<std::filesystem::path> start_;
    std::shared_ptr<DropHandlers> drops_;
    std::function<bool()> probe_;
    QTimer notice_timer_;
    bool context_menu_touched_ = false;
    bool finished_ = false;
};

}  // namespace vantrel::gui
