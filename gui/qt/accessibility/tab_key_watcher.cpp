#include "gui/qt/accessibility/tab_key_watcher.h"

#include <QKeyEvent>
#include <QQuickWindow>

namespace vantrel::gui {

TabKeyWatcher::TabKeyWatcher(QObject* parent) : QObject(parent) {}

void TabKeyWatcher::set_scope(QQuickItem* scope) {
    if (scope_ == scope) return;
    if (scope_) disconnect(scope_, nullptr, this, nullptr);
    scope_ = scope;
    if (scope_) {
        connect(scope_, &QQuickItem::windowChanged, this, &TabKeyWatcher::watch);
        watch(scope_->window());
    }
    emit scope_changed();
}

void TabKeyWatcher::watch(QQuickWindow* window) {
    if (window_ == window) return;
    if (window_) window_->removeEventFilter(this);
    window_ = window;
    if (window_) window_->installEventFilter(this);
}

bool TabKeyWatcher::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && watched == window_ && scope_) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        QQuickItem* focused = window_->activeFocusItem();
        if ((key == Qt::Key_Tab || key == Qt::Key_Backtab) && focused &&
            (focused == scope_ || scope_->isAncestorOf(focused)))
            emit tab_pressed();
    }
    return false;
}

}  // namespace vantrel::gui
