/*
 * Answers accessibility queries about password items with a role, a name and states, while a
 * request for the value yields an empty string. The factory claims matching Quick items and
 * returns null for other objects, which leaves them to Qt's other factories. The interface keeps
 * no copy of the item's state: focus, visibility and geometry are read from the item when asked.
 */
#include "gui/qt/password_accessibility.h"

#include <QAccessible>
#include <QAccessibleObject>
#include <QCoreApplication>
#include <QQuickItem>
#include <QQuickWindow>

namespace vantrel::gui {

namespace {

class PasswordFieldAccessible : public QAccessibleObject {
public:
    explicit PasswordFieldAccessible(QQuickItem* item) : QAccessibleObject(item) {}

    QQuickItem* item() const { return static_cast<QQuickItem*>(object()); }

    QWindow* window() const override { return item()->window(); }
    QAccessibleInterface* parent() const override {
        // Ancestors without an interface are skipped, so the field hangs under the nearest
        // accessible one, or else under its window.
        for (QQuickItem* up = item()->parentItem(); up; up = up->parentItem()) {
            if (QAccessibleInterface* face = QAccessible::queryAccessibleInterface(up)) return face;
        }
        return item()->window() ? QAccessible::queryAccessibleInterface(item()->window()) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QRect rect() const override {
        if (!item()->window()) return {};
        // Item to scene, then scene to screen: a 200 by 30 item at scene (10, 20), in a window at
        // (100, 100), gives (110, 120) with size 200 by 30.
        const QRectF scene = item()->mapRectToScene(QRectF(0, 0, item()->width(), item()->height()));
        return QRect(item()->window()->mapToGlobal(scene.topLeft().toPoint()), scene.size().toSize());
    }
    QAccessible::Role role() const override { return QAccessible::EditableText; }
    QAccessible::State state() const override {
        QAccessible::State state;
        state.focusable = true;
        state.focused = item()->hasActiveFocus();
        state.editable = true;
        state.passwordEdit = true;
        state.invisible = !item()->isVisible();
        return state;
    }
    // The name is the placeholder; the value is always empty.
    QString text(QAccessible::Text kind) const override {
        return kind == QAccessible::Name ? object()->property("placeholderText").toString() : QString();
    }
    void setText(QAccessible::Text, const QString&) override {}
};

// By the QML type's name: the interface is made while the item is built,
// before its echo mode is set.
QAccessibleInterface* password_field_factory(const QString& class_name, QObject* object) {
    auto* item = qobject_cast<QQuickItem*>(object);
    // A prefix is compared because the QML engine appends a generated suffix, as in
    // PasswordField_QMLTYPE_7.
    if (!item || !class_name.startsWith(QLatin1String("PasswordField_QML"))) return nullptr;
    return new PasswordFieldAccessible(item);
}

}  // namespace

void install_password_accessibility() {
    static const bool installed = [] {
        QAccessible::installFactory(password_field_factory);
        return true;
    }();
    (void)installed;
}

}  // namespace vantrel::gui
