/*
 * Keeps this object installed as an event filter on the window that holds the scope item, moving
 * it when the scope or its window changes.
 */
#include "gui/qt/accessibility/scope_key_watch.h"

#include <QQuickWindow>

namespace vantrel::gui {

ScopeKeyWatch::ScopeKeyWatch(QObject* parent) : QObject(parent) {}

void ScopeKeyWatch::set_scope(QQuickItem* scope) {
    if (scope_ == scope) return;
    // Otherwise the old scope, on changing windows, would still move the filter.
    if (scope_) disconnect(scope_, nullptr, this, nullptr);
    scope_ = scope;
    if (scope_) {
        connect(scope_, &QQuickItem::windowChanged, this, &ScopeKeyWatch::watch);
        // The signal tells only later changes, so the present window is taken here.
        watch(scope_->window());
    } else {
        watch(nullptr);
    }
    emit scope_changed();
}

QQuickWindow* ScopeKeyWatch::window() const { return window_; }

bool ScopeKeyWatch::inside(const QQuickItem* item) const {
    return item && scope_ && (item == scope_ || scope_->isAncestorOf(item));
}

void ScopeKeyWatch::watch(QQuickWindow* window) {
    if (window_ == window) return;
    if (window_) window_->removeEventFilter(this);
    window_ = window;
    if (window_) window_->installEventFilter(this);
}

}  // namespace vantrel::gui
