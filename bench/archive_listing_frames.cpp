// The main window with one archive: when its listing's first frame is drawn
// (CLOCK_REALTIME, so the calling script measures from the launch), the
// longest frame while the listing scrolls from top to bottom, and the
// resident memory the open archive added, per entry. Run offscreen with the
// software renderer:
//   bench_archive_listing_frames ARCHIVE [SCROLL_FRAMES]
#include "gui/qt/main_window/main_window_controller.h"
#include "gui/qt/shared/ui_dispatcher.h"
#include "gui/qt/shared/ui_process.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>

Q_IMPORT_QML_PLUGIN(VantrelPlugin)

namespace {

long resident_kib() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return 0;
}

double realtime_seconds() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

QQuickItem* find_visual(QQuickItem* in, const QString& name) {
    if (in->objectName() == name) return in;
    for (QQuickItem* child : in->childItems())
        if (QQuickItem* found = find_visual(child, name)) return found;
    return nullptr;
}

// Runs the event loop until the next frame is on screen (a second at most:
// nothing changed draws nothing); its time in ms.
double next_frame(QQuickWindow* window) {
    bool swapped = false;
    QElapsedTimer clock;
    clock.start();
    auto connection = QObject::connect(window, &QQuickWindow::frameSwapped, [&] { swapped = true; });
    window->requestUpdate();
    while (!swapped && clock.elapsed() < 1000) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    QObject::disconnect(connection);
    return static_cast<double>(clock.nsecsElapsed()) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s ARCHIVE [SCROLL_FRAMES]\n", argv[0]);
        return 2;
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("QT_QUICK_BACKEND", "software", 0);
    QGuiApplication app(argc, argv);
    using namespace vantrel::gui;
    QQmlEngine engine;
    prepare_engine(engine);
    UiDispatcher::instance().start_accepting();
    auto made = MainWindowController::create(engine, MainWindowSetup{});
    if (!made.ok()) {
        std::fprintf(stderr, "%s\n", made.error().full_text().c_str());
        return 1;
    }
    auto& controller = *made;
    QQuickWindow* window = controller->window();
    window->resize(980, 660);
    window->show();
    next_frame(window);
    const long before = resident_kib();

    controller->context().open_archive(argv[1]);
    // Blocks between events, as the program's own loop does, so the worker has the processor.
    while (controller->state().archive_state() == 1) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    if (controller->state().archive_state() != 2) {
        std::fprintf(stderr, "%s\n", controller->state().open_error_text().toStdString().c_str());
        return 1;
    }
    next_frame(window);
    std::printf("first_listing_frame_realtime %.6f\n", realtime_seconds());
    const long after = resident_kib();
    const uint64_t entries = controller->context().archive && controller->context().archive->plan_slot &&
                                     controller->context().archive->plan_slot->plan
                                 ? [&] {
                                       uint64_t count = 0;
                                       for (const auto& part : controller->context().archive->plan_slot->plan->parts)
                                           count += part.entries.size();
                                       return count;
                                   }()
                                 : 0;
    std::printf("entries %llu\nresident_added_kib %ld\nbytes_per_entry %.1f\n",
                static_cast<unsigned long long>(entries), after - before,
                entries ? (after - before) * 1024.0 / static_cast<double>(entries) : 0.0);

    QQuickItem* list = find_visual(window->contentItem(), QStringLiteral("archive_listing_scroller"));
    if (!list) return 1;
    const double bottom = std::max(0.0, list->property("contentHeight").toDouble() - list->height());
    // Rows that fit without scrolling give no frames to measure.
    const int frames = bottom > 0 ? (argc > 2 ? std::atoi(argv[2]) : 600) : 0;
    double longest = 0, total = 0;
    for (int i = 1; i <= frames; ++i) {
        list->setProperty("contentY", bottom * i / frames);
        const double frame = next_frame(window);
        longest = std::max(longest, frame);
        total += frame;
    }
    std::printf("rows %d\nscroll_frames %d\nlongest_frame_ms %.2f\nmean_frame_ms %.2f\n",
                list->property("count").toInt(), frames, longest, frames ? total / frames : 0.0);
    return 0;
}
