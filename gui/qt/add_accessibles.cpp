#include "gui/qt/add_accessibles.h"

#include <QAccessible>
#include <QAccessibleObject>
#include <QAccessibleValueInterface>
#include <QLocale>
#include <QQuickItem>
#include <QQuickWindow>

namespace vantrel::gui {

namespace {

// The parts every replaced item answers alike: its place in the item tree,
// its rectangle and its enabled and focus states.
class QuickLeaf : public QAccessibleObject {
public:
    explicit QuickLeaf(QQuickItem* item) : QAccessibleObject(item) {}

    QQuickItem* item() const { return static_cast<QQuickItem*>(object()); }

    QAccessibleInterface* parent() const override {
        for (QQuickItem* up = item()->parentItem(); up; up = up->parentItem()) {
            if (QAccessibleInterface* face = QAccessible::queryAccessibleInterface(up)) return face;
        }
        return item()->window() ? QAccessible::queryAccessibleInterface(item()->window()) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QWindow* window() const override { return item()->window(); }

    QRect rect() const override {
        QQuickWindow* window = item()->window();
        if (!window) return {};
        const QPointF at = item()->mapToGlobal(QPointF(0, 0));
        return QRect(at.toPoint(), QSize(qRound(item()->width()), qRound(item()->height())));
    }

    QAccessible::State state() const override {
        QAccessible::State state;
        state.disabled = !item()->isEnabled();
        state.invisible = !item()->isVisible();
        state.focusable = item()->activeFocusOnTab();
        state.focused = item()->hasActiveFocus();
        return state;
    }
};

// The password field: an editable text whose value is never told.
class PasswordField : public QuickLeaf {
public:
    using QuickLeaf::QuickLeaf;
    QAccessible::Role role() const override { return QAccessible::EditableText; }
    QString text(QAccessible::Text which) const override {
        if (which == QAccessible::Name) return item()->property("accessible_name").toString();
        return {};
    }
    QAccessible::State state() const override {
        QAccessible::State state = QuickLeaf::state();
        state.passwordEdit = true;
        state.editable = true;
        return state;
    }
};

// The progress bar: the fraction as it is, not the clamped drawing value.
class FractionBar : public QuickLeaf, public QAccessibleValueInterface {
public:
    using QuickLeaf::QuickLeaf;
    QAccessible::Role role() const override { return QAccessible::ProgressBar; }
    QString text(QAccessible::Text which) const override {
        if (which != QAccessible::Value) return {};
        return QString::number(fraction(), 'g', QLocale::FloatingPointShortest);
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::ValueInterface ? static_cast<QAccessibleValueInterface*>(this) : nullptr;
    }
    QVariant currentValue() const override { return fraction(); }
    void setCurrentValue(const QVariant&) override {}
    QVariant maximumValue() const override { return 1.0; }
    QVariant minimumValue() const override { return 0.0; }
    QVariant minimumStepSize() const override { return 0.0; }

private:
    double fraction() const { return item()->property("fraction").toDouble(); }
};

QAccessibleInterface* add_factory(const QString&, QObject* object) {
    auto* item = qobject_cast<QQuickItem*>(object);
    if (!item) return nullptr;
    // TextInput.Password is 2.
    if (item->inherits("QQuickTextField") && item->property("echoMode").toInt() == 2) return new PasswordField(item);
    if (item->inherits("QQuickProgressBar") && item->property("fraction").isValid()) return new FractionBar(item);
    return nullptr;
}

// Qt asks its factories in the order they were installed and Qt Quick
// installs its own when its module loads, so ours goes in at program start.
const bool installed_at_start = [] {
    QAccessible::installFactory(add_factory);
    return true;
}();

}  // namespace

void install_add_accessibles() { (void)installed_at_start; }

}  // namespace vantrel::gui
