// The key events of the window a scope item is shown in, for the helpers that
// act on Tab around a scope. Qt moves the focus on Tab inside the focused
// control, before any enclosing scope's key handler sees the key, so the
// window's events are watched instead; the watch follows the scope to another
// window.
#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

class QQuickWindow;

namespace vantrel::gui {

class ScopeKeyWatch : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(QQuickItem* scope READ scope WRITE set_scope NOTIFY scope_changed)

public:
    explicit ScopeKeyWatch(QObject* parent = nullptr);

    QQuickItem* scope() const { return scope_; }
    void set_scope(QQuickItem* scope);

signals:
    void scope_changed();

protected:
    // The window whose key events reach eventFilter; none without a scope.
    QQuickWindow* window() const;
    // `item` is the scope or lies inside it.
    bool inside(const QQuickItem* item) const;

private:
    void watch(QQuickWindow* window);

    QPointer<QQuickItem> scope_;
    QPointer<QQuickWindow> window_;
};

}  // namespace vantrel::gui
