// A QML snippet in a window of its own, shown offscreen, with its parts
// found by objectName.
#pragma once

#include <QPointF>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>

#include <memory>

namespace vantrel::testing {

class QmlWindow {
public:
    // `body` goes inside a Window of that size, with QtQuick, QtQuick.Controls,
    // QtQuick.Layouts and Vantrel imported.
    explicit QmlWindow(const QString& body, int width = 600, int height = 400);
    ~QmlWindow();

    QQuickWindow* window() const { return window_.get(); }
    bool ok() const { return window_ != nullptr; }
    // The item with that objectName; null (and a test failure) when absent.
    QQuickItem* item(const QString& name) const;
    // The same without a failure, for parts that must not exist.
    QQuickItem* find(const QString& name) const;

    // A left click at the centre of the item (or at `at` inside it).
    void click(QQuickItem* item) const;
    void click(QQuickItem* item, QPointF at) const;
    void key(int key) const;
    // Lets bindings, loaders and polish run.
    void settle() const;

private:
    QQmlEngine engine_;
    std::unique_ptr<QQuickWindow> window_;
};

// Accessibility must be on before an interface is asked for.
struct AccessibleFacts {
    int role = 0;
    QString name;
    QString description;
    bool checkable = false;
    bool checked = false;
    bool focusable = false;
    bool selectable = false;
    bool selected = false;
    bool invisible = false;
};
AccessibleFacts accessible_facts(QQuickItem* item);
// Runs the interface's press action (the default action of buttons and rows).
void accessible_press(QQuickItem* item);

}  // namespace vantrel::testing
