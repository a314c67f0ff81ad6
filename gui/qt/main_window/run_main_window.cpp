/*
 * Runs the main window from loading the settings to the exit status. The set-up order matters: the
 * look is applied before the settings are moved into the controller, and the engine is declared
 * before the controller so that it outlives it. After the event loop the controller is finished
 * first, then the workers get a short time to end, and the process exits without destructors if
 * some still run.
 */
#include "gui/qt/main_window/run_main_window.h"

#include "gui/qt/jobs/job_runner.h"
#include "gui/qt/main_window/main_window_controller.h"
#include "gui/qt/start_up/renderer_check.h"
#include "gui/qt/start_up/software_restart.h"
#include "gui/qt/shared/ui_dispatcher.h"
#include "gui/qt/shared/ui_process.h"
#include "gui/qt/shared/worker_count.h"
#include "gui/settings/settings_file.h"

#include <QQmlEngine>
#include <QQuickWindow>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace vantrel::gui {

namespace {

// Two separate counters, one for jobs and one for background workers; the end of the run has to
// wait for both.
int workers_running() { return JobRunner::workers_running() + background_workers_running(); }

}  // namespace

int run_main_window(const std::optional<std::filesystem::path>& start, const std::vector<std::string>& raw_args,
                    std::shared_ptr<DropHandlers> drops) {
    // Without a settings path the defaults are used, and the controller receives the empty path as
    // well.
    const std::optional<std::filesystem::path> file = settings_path();
    Settings settings = file ? load_settings(*file) : Settings{};
    apply_settings_look(settings);

    QQmlEngine engine;
    prepare_engine(engine);
    UiDispatcher::instance().start_accepting();
    Result<std::unique_ptr<MainWindowController>> made = MainWindowController::create(
        engine, MainWindowSetup{.settings = std::move(settings),
                                .settings_file = file,
                                .services = {},
                                .start = start,
                                .drops = std::move(drops),
                                .probe_context_menu = {},
                                .worker = {}});
    if (!made.ok()) {
        std::fprintf(stderr, "vantrel-gui: %s\n", made.error().full_text().c_str());
        return 1;
    }
    std::unique_ptr<MainWindowController> controller = std::move(*made);

    // The restart action keeps its own copy of the arguments, so it does not depend on the
    // caller's vector.
    RendererCheck check(RendererCheckActions{
        .start = [] {},
        .restart = [raw_args] { restart_with_software_renderer(raw_args); },
        .backend_chosen = quick_backend_chosen(),
    });
    // Watching starts before show(), so the check is in place before the window can draw its first
    // frame.
    check.watch(controller->window());
    controller->start();
    controller->window()->show();
    const int status = run_event_loop();
    controller->window()->hide();

    // Pending prompts answer none and late posts are dropped; a worker still
    // reading (a long listing) must not meet the destructors of Qt and the
    // statics: it only reads, so ending without them loses nothing.
    controller->finish();
    // At most 50 waits of 10 ms, about half a second, and it stops as soon as the count is 0.
    for (int waited = 0; workers_running() > 0 && waited < 50; ++waited) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Counted again, since the last worker may have ended during the final sleep.
    if (workers_running() > 0) {
        // quick_exit() does not flush the C streams, so buffered output would be lost without
        // these two calls.
        std::fflush(stdout);
        std::fflush(stderr);
        std::quick_exit(status);
    }
    return status;
}

}  // namespace vantrel::gui
