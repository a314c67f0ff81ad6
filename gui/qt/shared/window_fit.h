// A window opens no larger than the screen it is on, its window manager's
// frame included: the size its markup asks for, cut to the screen's available
// area (panels and docks left out) less the frame.
#pragma once

#include <QMargins>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QSize>

class QWindow;

namespace vantrel::gui {

// Each side of `wanted` at most that of `available`, and at least that of
// `minimum` (the window cannot be made smaller anyway). An empty available
// area, as a screen that reports none gives, leaves `wanted` as it is.
QSize opening_size(QSize wanted, QSize available, QSize minimum);

// The available area (panels and docks left out) of the screen new windows
// open on; empty when there is none.
QSize available_screen_size();

// What a window manager's frame takes before the window is mapped and its
// real frame can be read: a title bar and thin borders, taken generously.
QMargins assumed_frame();

// `available` less `frame` on each side; empty stays empty.
QSize room_for_content(QSize available, QMargins frame);

// Where a window whose frame is `frame` goes to lie inside `available`,
// moved as little as needed; a frame larger than the area keeps to its top
// left, so the title bar stays reachable.
QPoint frame_position_inside(const QRect& frame, const QRect& available);

// The size a window is made at, for a window made at its final size: `wanted`
// fitted to the room the assumed frame leaves. `remember_wanted_size` keeps
// `wanted` for the fit to the real frame, which may then give more.
QSize first_size(QSize wanted, QSize minimum);
void remember_wanted_size(QWindow* window, QSize wanted);

// Fits every top-level window as it first shows: its markup's size cut to
// the room the assumed frame leaves; once mapped (the first expose), to the
// room the real frame leaves, and moved so that frame lies inside the screen.
// Installed after WindowParentFilter, it runs first and the centring sees
// the fitted size.
class WindowFitFilter : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace vantrel::gui
