/*
 * Emits tab_pressed when Tab or Backtab goes down in the scope's window while that window's active
 * focus item is inside the scope; the event then travels on.
 */
#include "gui/qt/accessibility/tab_key_watcher.h"

#include <QKeyEvent>
#include <QQuickWindow>

namespace vantrel::gui {

TabKeyWatcher::TabKeyWatcher(QObject* parent) : ScopeKeyWatch(parent) {}

bool TabKeyWatcher::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && watched == window()) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if ((key == Qt::Key_Tab || key == Qt::Key_Backtab) && inside(window()->activeFocusItem())) emit tab_pressed();
    }
    return false;
}

}  // namespace vantrel::gui
