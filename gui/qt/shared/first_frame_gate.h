// Holds work back until a window's first frame is on screen, so that what
// that frame does not show (an archive's listing that arrives while the
// window is being mapped) does not delay it. A window that is not shown
// holds nothing back: only a shown window draws frames. UI thread only.
#pragma once

#include <QObject>
#include <QPointer>

#include <functional>
#include <vector>

class QQuickWindow;

namespace vantrel::gui {

class FirstFrameGate : public QObject {
public:
    using QObject::QObject;

    void watch(QQuickWindow* window);
    // Now, or once the first frame is on screen while the window is shown
    // and has drawn none; held work runs in the order given.
    void run(std::function<void()> work);

private:
    bool holding() const;
    void release();

    QPointer<QQuickWindow> window_;
    bool drawn_ = false;
    std::vector<std::function<void()>> held_;
};

}  // namespace vantrel::gui
