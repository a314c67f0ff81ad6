#include "gui/qt/accessibility/modal_focus.h"

#include <QKeyEvent>
#include <QQuickWindow>

#include <algorithm>
#include <vector>

namespace vantrel::gui {

namespace {

// Every overlay's watcher in the order they were made; UI thread only.
std::vector<ModalFocus*>& watchers() {
    static std::vector<ModalFocus*> all;
    return all;
}

}  // namespace

ModalFocus::ModalFocus(QObject* parent) : ScopeKeyWatch(parent) { watchers().push_back(this); }

ModalFocus::~ModalFocus() { std::erase(watchers(), this); }

void ModalFocus::set_entry(QQuickItem* entry) {
    if (entry_ == entry) return;
    entry_ = entry;
    emit entry_changed();
}

void ModalFocus::enter() {
    // Not asked whether it shows: a host calls this while its loader is
    // still becoming visible.
    if (entry_) entry_->forceActiveFocus(Qt::TabFocusReason);
    else if (scope()) scope()->forceActiveFocus(Qt::OtherFocusReason);
}

bool ModalFocus::holds_keys() const {
    if (!scope() || !window() || !scope()->isVisible() || !scope()->isEnabled()) return false;
    // A later overlay open in the same window is above this one.
    const std::vector<ModalFocus*>& all = watchers();
    const auto self = std::find(all.begin(), all.end(), this);
    return std::none_of(self + 1, all.end(), [this](const ModalFocus* later) {
        return later->window() == window() && later->scope() && later->scope()->isVisible() &&
               later->scope()->isEnabled();
    });
}

QQuickItem* ModalFocus::next_stop(QQuickItem* from, bool forward) const {
    QQuickItem* first = nullptr;
    QQuickItem* item = from;
    // The chain goes round the whole window; a window holds far fewer stops.
    for (int step = 0; step < 10000; ++step) {
        item = item->nextItemInFocusChain(forward);
        if (!item || item == first || item == from) return nullptr;
        if (!first) first = item;
        if (inside(item) && item != scope()) return item;
    }
    return nullptr;
}

bool ModalFocus::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress || watched != window() || !holds_keys()) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    QQuickItem* focused = window()->activeFocusItem();
    const bool tab = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
    // Ctrl+Tab and Alt+Tab are not focus moves, as Qt has it.
    if (tab && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        const bool forward = key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier);
        QQuickItem* from = inside(focused) ? focused : scope();
        if (QQuickItem* next = next_stop(from, forward))
            next->forceActiveFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        return true;
    }
    // The key goes on to the focus, now inside.
    if (!inside(focused)) enter();
    return false;
}

}  // namespace vantrel::gui
