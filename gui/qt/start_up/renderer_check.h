// The check that a main or task window really draws. The first frame swapped
// after the window is exposed runs the window's start action once; a window
// that stays exposed for the interval without a frame, or whose scene graph
// reports an error, restarts the program with the software renderer. The
// timer runs only while the window is exposed: Qt draws nothing for a window
// that is minimised or on another workspace, and that is no renderer fault.
// With QT_QUICK_BACKEND set (to any value, the empty one included) nothing
// ever restarts.
#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>

class QQuickWindow;

namespace vantrel::gui {

struct RendererCheckActions {
    std::function<void()> start;    // once, at the first frame
    std::function<void()> restart;  // the renderer failed
    std::chrono::milliseconds interval{4000};
    bool backend_chosen = false;  // QT_QUICK_BACKEND is present
};

class RendererCheck : public QObject {
    Q_OBJECT
public:
    explicit RendererCheck(RendererCheckActions actions, QObject* parent = nullptr);

    // Follows the window's frames, exposure and scene-graph errors.
    void watch(QQuickWindow* window);

    bool rendered() const { return rendered_; }
    bool timer_running() const { return timer_.isActive(); }

    // What the window reports, also driven directly by tests.
    void frame_swapped();
    void exposure_changed(bool exposed);
    void scene_graph_failed(const QString& message);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void timed_out();

    RendererCheckActions actions_;
    QTimer timer_;
    bool rendered_ = false;
    bool restarted_ = false;
};

// The start-up's actions: the software restart with the raw arguments, and
// whether QT_QUICK_BACKEND is set.
bool quick_backend_chosen();

}  // namespace vantrel::gui
