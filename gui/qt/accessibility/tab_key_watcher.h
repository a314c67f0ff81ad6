// Reports Tab and Shift+Tab pressed while the focus is inside `scope`. Qt
// moves the focus on Tab before an enclosing scope's key handler sees the
// key, so this watches the window's key events instead; it never takes them.
#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

class QQuickWindow;

namespace vantrel::gui {

class TabKeyWatcher : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem* scope READ scope WRITE set_scope NOTIFY scope_changed)

public:
    explicit TabKeyWatcher(QObject* parent = nullptr);

    QQuickItem* scope() const { return scope_; }
    void set_scope(QQuickItem* scope);

signals:
    void scope_changed();
    void tab_pressed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void watch(QQuickWindow* window);

    QPointer<QQuickItem> scope_;
    QPointer<QQuickWindow> window_;
};

}  // namespace vantrel::gui
