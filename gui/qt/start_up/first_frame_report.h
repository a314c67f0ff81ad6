// For start-up timing: with VANTREL_REPORT_FIRST_FRAME set, the process
// prints "first frame <seconds since the epoch>" on the error stream once the
// first frame of any of its Qt Quick windows is on screen (the first frame
// swap). Header-only, so a bare Qt Quick program can time itself the same way
// without linking the windowed program.
#pragma once

#include <QEvent>
#include <QGuiApplication>
#include <QQuickWindow>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace vantrel::gui {

namespace first_frame {

inline void print_now() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    std::fprintf(stderr, "first frame %lld.%09ld\n", static_cast<long long>(now.tv_sec), now.tv_nsec);
    std::fflush(stderr);
}

// Watches every object's events for the first Qt Quick window to show, and
// reports that window's first swap.
class Watch : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* object, QEvent* event) override {
        if (event->type() != QEvent::Show || watching_) return false;
        auto* window = qobject_cast<QQuickWindow*>(object);
        if (!window) return false;
        watching_ = true;
        // Direct: the swap may happen on the render thread, which the report must not wait for.
        connect(window, &QQuickWindow::frameSwapped, this, [this] {
            if (reported_.exchange(true)) return;
            print_now();
        }, Qt::DirectConnection);
        return false;
    }

private:
    bool watching_ = false;
    std::atomic<bool> reported_{false};
};

}  // namespace first_frame

inline void report_first_frame_if_asked(QGuiApplication& app) {
    const char* asked = std::getenv("VANTREL_REPORT_FIRST_FRAME");
    if (!asked || !*asked) return;
    app.installEventFilter(new first_frame::Watch(&app));
}

}  // namespace vantrel::gui
