#include "gui/qt/accessibility/own_accessibility.h"

#include "gui/qt/accessibility/own_accessibility_item.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAccessibleObject>
#include <QAccessibleValueInterface>
#include <QQuickItem>
#include <QQuickWindow>

#include <cmath>

namespace vantrel::gui {

namespace {

// An item whose children are parts of it, answered by the item itself.
class LeafItemAccessible : public ItemAccessible {
public:
    explicit LeafItemAccessible(QQuickItem* item) : ItemAccessible(item) {}

protected:
    bool has_children() const override { return false; }
};

// A bar's value as a reader says it: "42 %", rounded, not clamped; NaN reads as 0.
QString percent_text(double fraction) {
    return QString::number(std::isnan(fraction) ? 0 : std::lround(fraction * 100)) + QStringLiteral(" %");
}

// A bar's `fraction` as it is, from 0 to 1, not the clamped drawing value:
// the task window's ProgressMeter and the Add window's ProgressBar.
class FractionBarAccessible : public LeafItemAccessible, public QAccessibleValueInterface {
public:
    using LeafItemAccessible::LeafItemAccessible;

    QAccessible::Role role() const override { return QAccessible::ProgressBar; }
    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Name) return setting("name").toString();
        // The percentage is the value text; AT-SPI carries none, so the
        // description says it too.
        if (kind == QAccessible::Description || kind == QAccessible::Value) return percent_text(fraction());
        return {};
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
        return LeafItemAccessible::interface_cast(type);
    }
    QVariant currentValue() const override { return fraction(); }
    void setCurrentValue(const QVariant&) override {}
    QVariant maximumValue() const override { return 1.0; }
    QVariant minimumValue() const override { return 0.0; }
    QVariant minimumStepSize() const override { return 0.0; }

private:
    double fraction() const { return object()->property("fraction").toDouble(); }
};

// The archive listing's row: its states are the row's own properties and its
// two actions call the row's functions, which move the current row first.
class ArchiveRowAccessible : public LeafItemAccessible {
public:
    using LeafItemAccessible::LeafItemAccessible;

    static QString expand_action() { return QStringLiteral("Expand"); }

    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Name) return flag_text("accessible_path");
        if (kind == QAccessible::Description) return flag_text("accessible_description");
        return {};
    }
    QAccessible::State state() const override {
        QAccessible::State state = LeafItemAccessible::state();
        state.checkable = true;
        state.checked = flag("accessible_checked");
        state.expandable = flag("accessible_expandable");
        state.expanded = flag("accessible_expanded");
        state.selectable = true;
        // The current row is the focused one; selected says what Space chose.
        state.selected = flag("accessible_checked");
        return state;
    }
    QStringList actionNames() const override { return {pressAction(), expand_action()}; }
    void doAction(const QString& name) override {
        if (!reachable()) return;
        if (name == pressAction()) QMetaObject::invokeMethod(object(), "accessible_default");
        else if (name == expand_action()) QMetaObject::invokeMethod(object(), "accessible_expand");
    }

private:
    bool flag(const char* name) const { return object()->property(name).toBool(); }
    QString flag_text(const char* name) const { return object()->property(name).toString(); }
};

// A busy indicator: a progress bar from 0 to 1 at its host's `fraction` where
// that is known (0 to 1), else busy with no value (a range of nothing).
class GaugeAccessible : public LeafItemAccessible, public QAccessibleValueInterface {
public:
    using LeafItemAccessible::LeafItemAccessible;

    QAccessible::Role role() const override { return QAccessible::ProgressBar; }
    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Name) return object()->property("label").toString();
        if (kind != QAccessible::Description && kind != QAccessible::Value) return {};
        // AT-SPI carries no value text: the description says it.
        return known() ? percent_text(fraction()) : object()->property("value_text").toString();
    }
    QAccessible::State state() const override {
        QAccessible::State state = LeafItemAccessible::state();
        state.busy = !known();
        return state;
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
        return LeafItemAccessible::interface_cast(type);
    }
    QVariant currentValue() const override { return known() ? fraction() : 0.0; }
    void setCurrentValue(const QVariant&) override {}
    QVariant maximumValue() const override { return known() ? 1.0 : 0.0; }
    QVariant minimumValue() const override { return 0.0; }
    QVariant minimumStepSize() const override { return 0.0; }

private:
    double fraction() const { return object()->property("fraction").toDouble(); }
    // NaN fails both comparisons.
    bool known() const { return fraction() >= 0 && fraction() <= 1; }
};

QAccessibleInterface* own_factory(const QString& class_name, QObject* object) {
    auto* item = qobject_cast<QQuickItem*>(object);
    if (!item) return nullptr;
    if (class_name.startsWith(QLatin1String("ArchiveListingRow_QML"))) return new ArchiveRowAccessible(item);
    if (class_name.startsWith(QLatin1String("ProgressMeter_QML"))
        || (item->inherits("QQuickProgressBar") && item->property("fraction").isValid()))
        return new FractionBarAccessible(item);
    if (item->inherits("QQuickBusyIndicator")) return new GaugeAccessible(item);
    return accessible_settings(item) ? new ItemAccessible(item) : nullptr;
}

const bool installed_at_start = [] {
    QAccessible::installFactory(own_factory);
    return true;
}();

}  // namespace

void install_own_accessibility() { (void)installed_at_start; }

}  // namespace vantrel::gui
