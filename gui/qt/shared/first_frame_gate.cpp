#include "gui/qt/shared/first_frame_gate.h"

#include <QQuickWindow>

#include <utility>

namespace vantrel::gui {

void FirstFrameGate::watch(QQuickWindow* window) {
    window_ = window;
    // The threaded render loop swaps on its own thread; queued, the release runs on this one.
    connect(window, &QQuickWindow::frameSwapped, this, [this] {
        drawn_ = true;
        release();
    }, Qt::QueuedConnection);
    // A window hidden before it drew anything will not draw until shown again.
    connect(window, &QWindow::visibleChanged, this, [this](bool visible) {
        if (!visible) release();
    });
}

void FirstFrameGate::run(std::function<void()> work) {
    if (holding()) {
        held_.push_back(std::move(work));
        return;
    }
    work();
}

bool FirstFrameGate::holding() const { return window_ && window_->isVisible() && !drawn_; }

void FirstFrameGate::release() {
    // Work run here may hand more work to the gate, which then runs at once.
    std::vector<std::function<void()>> held = std::exchange(held_, {});
    for (auto& work : held) work();
}

}  // namespace vantrel::gui
