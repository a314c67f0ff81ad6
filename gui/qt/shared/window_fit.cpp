/*
 * Fits a window to its screen in two passes driven by the filter's events: the first show cuts it
 * to the room an assumed frame leaves, and the first real expose fits it again with the frame the
 * window manager added. The passes meet in properties kept on the window itself, so the second
 * starts from the size first wanted and not from the one already cut. The geometry functions hold
 * no state, and code that makes a window at its final size can use them as well.
 */
#include "gui/qt/shared/window_fit.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include <algorithm>

namespace vantrel::gui {

namespace {

// The markup's own size, kept from the first show until the real frame is known.
constexpr const char* wanted_size_key = "vantrel_wanted_size";
// Set at the first show and never cleared here, so a window hidden and shown again keeps the size
// it has by then.
constexpr const char* fitted_key = "vantrel_fitted";

// Off screen nothing is shown and no window manager frames anything: a
// window keeps the size it is given.
bool without_screen() {
    const QString platform = QGuiApplication::platformName();
    return platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
}

bool fits_as_window(const QWindow* window) {
    return window->isTopLevel() && (window->type() == Qt::Window || window->type() == Qt::Dialog);
}

QRect available_area(const QWindow* window) {
    const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

void fit_before_mapping(QWindow* window) {
    // A size left by remember_wanted_size wins, since the window's own may already be cut.
    if (!window->property(wanted_size_key).isValid()) window->setProperty(wanted_size_key, window->size());
    const QSize size =
        opening_size(window->size(), room_for_content(available_area(window).size(), assumed_frame()), window->minimumSize());
    if (size != window->size()) window->resize(size);
}

void fit_to_real_frame(QWindow* window) {
    const QSize wanted = window->property(wanted_size_key).toSize();
    // Cleared before anything else, so this pass runs once even if the resize or move below brings
    // another expose.
    window->setProperty(wanted_size_key, QVariant());
    const QRect available = available_area(window);
    if (available.isEmpty()) return;
    const QMargins frame = window->frameMargins();
    // May grow the window again: 800 wanted on a 760 high area gave 716 under the assumed frame
    // (40 and 4), and a real frame of 30 on top alone gives 730.
    const QSize size = opening_size(wanted.isValid() ? wanted : window->size(), room_for_content(available.size(), frame),
                                    window->minimumSize());
    if (size != window->size()) window->resize(size);
    // Built from the size just asked for, as the window manager may apply the resize later.
    const QRect frame_rect(window->framePosition(),
                           QSize(size.width() + frame.left() + frame.right(), size.height() + frame.top() + frame.bottom()));
    const QPoint inside = frame_position_inside(frame_rect, available);
    if (inside != frame_rect.topLeft()) window->setFramePosition(inside);
}

}  // namespace

QSize opening_size(QSize wanted, QSize available, QSize minimum) {
    if (available.isEmpty()) return wanted;
    // The minimum is applied last and so beats the area: 900 wanted, 700 available and a minimum
    // of 800 give 800.
    return {std::max(std::min(wanted.width(), available.width()), minimum.width()),
            std::max(std::min(wanted.height(), available.height()), minimum.height())};
}

QSize available_screen_size() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry().size() : QSize();
}

QSize first_size(QSize wanted, QSize minimum) {
    return opening_size(wanted, room_for_content(available_screen_size(), assumed_frame()), minimum);
}

void remember_wanted_size(QWindow* window, QSize wanted) { window->setProperty(wanted_size_key, wanted); }

QMargins assumed_frame() { return without_screen() ? QMargins() : QMargins(4, 40, 4, 4); }

QSize room_for_content(QSize available, QMargins frame) {
    if (available.isEmpty()) return available;
    return {std::max(0, available.width() - frame.left() - frame.right()),
            std::max(0, available.height() - frame.top() - frame.bottom())};
}

QPoint frame_position_inside(const QRect& frame, const QRect& available) {
    if (!available.isValid()) return frame.topLeft();
    // QRect::right() is left + width - 1, hence the + 1: on an area 1280 wide from 0, a frame 300
    // wide at 1100 moves to 980. The outer max comes last, so a frame too wide rests at the left
    // edge.
    const int x = std::max(available.left(), std::min(frame.x(), available.right() + 1 - frame.width()));
    const int y = std::max(available.top(), std::min(frame.y(), available.bottom() + 1 - frame.height()));
    return {x, y};
}

bool WindowFitFilter::eventFilter(QObject* watched, QEvent* event) {
    if (!watched->isWindowType() || without_screen()) return false;
    auto* window = static_cast<QWindow*>(watched);
    if (!fits_as_window(window)) return false;
    // Show reaches a window before its native window is mapped; the first
    // expose comes once the window manager has framed it.
    if (event->type() == QEvent::Show && !window->property(fitted_key).toBool()) {
        window->setProperty(fitted_key, true);
        fit_before_mapping(window);
    } else if (event->type() == QEvent::Expose && window->isExposed() && window->property(wanted_size_key).isValid()) {
        // Qt also sends an expose event when a window stops being exposed, hence the isExposed()
        // test.
        fit_to_real_frame(window);
    }
    return false;
}

}  // namespace vantrel::gui
