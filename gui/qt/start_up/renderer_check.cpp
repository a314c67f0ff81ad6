#include "gui/qt/start_up/renderer_check.h"

#include <QCoreApplication>
#include <QEvent>
#include <QQuickWindow>

#include <cstdio>

namespace vantrel::gui {

RendererCheck::RendererCheck(RendererCheckActions actions, QObject* parent)
    : QObject(parent), actions_(std::move(actions)) {
    timer_.setSingleShot(true);
    timer_.setInterval(actions_.interval);
    connect(&timer_, &QTimer::timeout, this, &RendererCheck::timed_out);
}

void RendererCheck::watch(QQuickWindow* window) {
    // frameSwapped comes from the render thread with the threaded loop; the
    // queued connection brings it to this thread.
    connect(window, &QQuickWindow::frameSwapped, this, &RendererCheck::frame_swapped, Qt::QueuedConnection);
    // Unconnected, Qt ends the process on a scene-graph error.
    connect(window, &QQuickWindow::sceneGraphError, this,
            [this](QQuickWindow::SceneGraphError, const QString& message) { scene_graph_failed(message); });
    window->installEventFilter(this);
    exposure_changed(window->isExposed());
}

void RendererCheck::frame_swapped() {
    if (rendered_) return;
    rendered_ = true;
    timer_.stop();
    if (actions_.start) QTimer::singleShot(0, this, [this] { actions_.start(); });
}

void RendererCheck::exposure_changed(bool exposed) {
    if (rendered_ || actions_.backend_chosen) return;
    if (exposed && !timer_.isActive()) {
        timer_.start();
    } else if (!exposed) {
        timer_.stop();
    }
}

void RendererCheck::scene_graph_failed(const QString& message) {
    if (actions_.backend_chosen) {
        // The backend was chosen by hand: nothing to fall back to.
        std::fprintf(stderr, "vantrel-gui: starting the renderer: %s\n", qPrintable(message));
        QCoreApplication::exit(1);
        return;
    }
    timer_.stop();
    if (!restarted_ && actions_.restart) {
        restarted_ = true;
        actions_.restart();
    }
}

void RendererCheck::timed_out() {
    if (rendered_ || restarted_ || !actions_.restart) return;
    restarted_ = true;
    actions_.restart();
}

bool RendererCheck::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Expose) {
        // isExposed is already updated when the event arrives.
        if (auto* window = qobject_cast<QWindow*>(watched)) exposure_changed(window->isExposed());
    }
    return false;
}

bool quick_backend_chosen() { return qEnvironmentVariableIsSet("QT_QUICK_BACKEND"); }

}  // namespace vantrel::gui
