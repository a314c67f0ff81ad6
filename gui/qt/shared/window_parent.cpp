/*
 * Gives a window without a parent one at its first show and centres it there, before it is mapped.
 * The placing is recorded in a property on the window, and every event is passed on.
 */
#include "gui/qt/shared/window_parent.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include <algorithm>

namespace vantrel::gui {

namespace {

QWindow* parent_for(const QWindow* window) {
    if (QWindow* focused = QGuiApplication::focusWindow(); focused && focused != window) return focused;
    for (QWindow* other : QGuiApplication::topLevelWindows()) {
        if (other != window && other->isVisible() && other->type() == Qt::Window) return other;
    }
    return nullptr;
}

}  // namespace

QPoint centred_over(const QRect& parent, const QSize& size, const QRect& screen) {
    // QRect::center() of a parent 1000 wide at 0 is 499; less 200 for a window 400 wide, plus 1,
    // gives 300, with 300 left on both sides.
    QPoint at = parent.center() - QPoint(size.width() / 2, size.height() / 2) + QPoint(1, 1);
    if (screen.isValid()) {
        at.setX(std::max(screen.left(), std::min(at.x(), screen.right() + 1 - size.width())));
        at.setY(std::max(screen.top(), std::min(at.y(), screen.bottom() + 1 - size.height())));
    }
    return at;
}

bool WindowParentFilter::eventFilter(QObject* watched, QEvent* event) {
    // Show reaches a window before its native window is mapped.
    if (event->type() != QEvent::Show || !watched->isWindowType()) return false;
    auto* window = static_cast<QWindow*>(watched);
    if (window->transientParent() || window->type() != Qt::Window || window->property("vantrel_placed").toBool())
        return false;
    QWindow* parent = parent_for(window);
    if (!parent) return false;
    // Marked only once a parent is found: a window shown while there is no other stays unmarked
    // and can still get a parent at a later show.
    window->setProperty("vantrel_placed", true);
    window->setTransientParent(parent);
    const QScreen* screen = parent->screen();
    window->setPosition(centred_over(parent->frameGeometry(), window->size(),
                                     screen ? screen->availableGeometry() : QRect()));
    return false;
}

}  // namespace vantrel::gui
