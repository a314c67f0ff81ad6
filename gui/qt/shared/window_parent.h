// Every secondary window (Settings, About, Add, a chooser) opens over the
// window it came from: on its first show a window without a parent gets the
// focused window (else the first other one shown) as its transient parent and
// is centred over it, kept on that screen. Window managers then keep it above
// its parent, and assistive tools see which window it belongs to.
#pragma once

#include <QObject>
#include <QPoint>
#include <QRect>
#include <QSize>

namespace vantrel::gui {

// Where a window of `size` goes centred over `parent`, moved as little as
// needed to stay inside `screen` (the parent's available screen area).
QPoint centred_over(const QRect& parent, const QSize& size, const QRect& screen);

class WindowParentFilter : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace vantrel::gui
