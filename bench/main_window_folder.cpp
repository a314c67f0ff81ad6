// How the main window lists a large folder: the time until the rows are
// shown, and the longest frame and the longest stall of the UI thread while
// the listing loads (the window is asked for a frame every 16 ms).
//   bench_main_window_folder FOLDER
#include "gui/qt/main_window/folder_browser.h"
#include "gui/qt/main_window/main_window_controller.h"
#include "gui/qt/shared/ui_dispatcher.h"
#include "gui/qt/shared/ui_process.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>
#include <memory>

Q_IMPORT_QML_PLUGIN(VantrelPlugin)

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_main_window_folder FOLDER\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    // Qt sees only the program name, so it never tries to read the folder argument as its own.
    // QGuiApplication holds a reference to this count, so it has to be a variable that outlives
    // `app`.
    int qt_argc = 1;
    QGuiApplication app(qt_argc, argv);
    vantrel::gui::set_up_ui_process(app, std::make_shared<vantrel::gui::DropHandlers>());
    QQmlEngine engine;
    vantrel::gui::prepare_engine(engine);
    vantrel::gui::UiDispatcher::instance().start_accepting();
    // The launching and opening services answer without doing anything, so the run starts no other
    // program through them.
    auto made = vantrel::gui::MainWindowController::create(
        engine, {.settings = {},
                 .settings_file = std::nullopt,
                 .services = {.launch_self = [](const auto&) { return true; },
                              .open_path = [](const auto&, vantrel::gui::OpenAnswer) {},
                              .open_url = [](const auto&) { return true; },
                              .choose_files = {},
                              .choose_folder = {},
                              .settings = {}},
                 .start = folder,
                 .drops = {},
                 .probe_context_menu = [] { return false; },
                 .worker = {}});
    if (!made.ok()) {
        std::fprintf(stderr, "%s\n", made.error().full_text().c_str());
        return 1;
    }
    std::unique_ptr<vantrel::gui::MainWindowController> controller = std::move(*made);
    QQuickWindow* window = controller->window();

    QElapsedTimer clock;
    clock.start();
    // Times are nanoseconds on `clock`. A `last_frame` of -1 means no frame yet: the first one
    // only sets the baseline, and swaps at 20 ms and 55 ms then give a gap of 35 ms.
    qint64 last_frame = -1, longest_frame = 0, frames = 0;
    QObject::connect(window, &QQuickWindow::frameSwapped, [&] {
        const qint64 now = clock.nsecsElapsed();
        if (last_frame >= 0) longest_frame = std::max(longest_frame, now - last_frame);
        last_frame = now;
        ++frames;
    });
    // `last_tick` starts at the clock's zero, so the first gap also takes in showing the window.
    qint64 last_tick = 0, longest_stall = 0, shown_at = -1;
    QTimer ticks;
    ticks.setInterval(16);
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        // The gap includes the timer's own interval: an idle thread reads about 16 ms, while one
        // blocked for 120 ms can't run the timer and reads at least 120.
        longest_stall = std::max(longest_stall, now - last_tick);
        last_tick = now;
        // Without this request an unchanged window would draw nothing, and the quiet time would
        // count as a long frame.
        window->update();
        // Counts as shown once listing has ended with at least one row. An empty folder never
        // meets this, so its run lasts until the 60 s limit below.
        if (shown_at < 0 && !controller->folder_browser().listing() && !controller->folder_browser().rows().empty()) {
            shown_at = now;
            // Half a second more, to take in the frames after the rows arrive.
            QTimer::singleShot(500, &app, &QCoreApplication::quit);
        }
    });
    window->show();
    ticks.start();
    QTimer::singleShot(60000, &app, &QCoreApplication::quit);
    app.exec();
    // Called once the event loop has ended, while the application and engine still exist.
    controller->finish();

    std::printf("rows %zu\n", controller->folder_browser().rows().size());
    std::printf("shown_after_ms %.1f\n", shown_at / 1e6);
    std::printf("frames %lld\n", static_cast<long long>(frames));
    std::printf("longest_frame_ms %.1f\n", longest_frame / 1e6);
    std::printf("longest_ui_stall_ms %.1f\n", longest_stall / 1e6);
    return 0;
}
