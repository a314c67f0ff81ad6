// Keeps the keyboard inside a modal overlay while it is shown and enabled:
// Tab and Shift+Tab go round the overlay's own controls only, and a key
// pressed while the focus lies behind it (a click or an assistive tool put it
// there) first brings the focus back to `entry`, so no key reaches what the
// overlay covers. Of two overlays open in one window, the one opened last has the keys.
#pragma once

#include "gui/qt/accessibility/scope_key_watch.h"

#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace vantrel::gui {

class ModalFocus : public ScopeKeyWatch {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem* entry READ entry WRITE set_entry NOTIFY entry_changed)

public:
    explicit ModalFocus(QObject* parent = nullptr);
    ~ModalFocus() override;

    QQuickItem* entry() const { return entry_; }
    void set_entry(QQuickItem* entry);

    // Gives `entry` the focus, marked as the keyboard's so its ring shows
    // where Return goes; the scope itself when there is no `entry`.
    Q_INVOKABLE void enter();

signals:
    void entry_changed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool holds_keys() const;
    // The next (or previous) Tab stop inside the scope after `from`, going
    // round the window's focus chain; none when the scope has no stop.
    QQuickItem* next_stop(QQuickItem* from, bool forward) const;

    QPointer<QQuickItem> entry_;
};

}  // namespace vantrel::gui
