// Keeps the keyboard inside a modal overlay while it is shown and enabled:
// Tab and Shift+Tab go round the overlay's own controls only, and a key
// pressed while the focus lies behind it (a click or an assistive tool put it
// there) first brings the focus back to `entry`, so no key reaches what the
// overlay covers. Qt moves the focus on Tab inside the focused control, before
// any enclosing scope sees the key, so this watches the window's key events.
// Of two overlays open in one window, the one opened last has the keys.
#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

class QQuickWindow;

namespace vantrel::gui {

class ModalFocus : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem* scope READ scope WRITE set_scope NOTIFY scope_changed)
    Q_PROPERTY(QQuickItem* entry READ entry WRITE set_entry NOTIFY entry_changed)

public:
    explicit ModalFocus(QObject* parent = nullptr);
    ~ModalFocus() override;

    QQuickItem* scope() const { return scope_; }
    void set_scope(QQuickItem* scope);
    QQuickItem* entry() const { return entry_; }
    void set_entry(QQuickItem* entry);

    // Gives `entry` the focus, marked as the keyboard's so its ring shows
    // where Return goes; the scope itself when there is no `entry`.
    Q_INVOKABLE void enter();

signals:
    void scope_changed();
    void entry_changed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void watch(QQuickWindow* window);
    bool holds_keys() const;
    bool inside(const QQuickItem* item) const;
    // The next (or previous) Tab stop inside the scope after `from`, going
    // round the window's focus chain; none when the scope has no stop.
    QQuickItem* next_stop(QQuickItem* from, bool forward) const;

    QPointer<QQuickItem> scope_;
    QPointer<QQuickItem> entry_;
    QPointer<QQuickWindow> window_;
};

}  // namespace vantrel::gui
