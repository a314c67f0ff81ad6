// The accessible interface of every Qt Quick item that carries `Accessible`
// settings. Qt 6.4's own reports every item enabled, lets a press reach a
// disabled control or one under a dialog, gives a text field no editable text
// and reads a password field's text out. This one answers from the item's
// current properties:
// - disabled while the item is not enabled; not showing while a dialog (an
//   item of role Dialog painted above it in the same window) covers it,
//   while it is a text without a text, or a list's row (or a part of one)
//   scrolled out of the list's view;
// - named by what it belongs to where it has no name of its own: a scroll
//   bar by what it scrolls, a combo box's open list by the box, a menu by
//   its title; a scroll indicator or a separator, only drawn, is left off;
// - focused only where the focus is: the innermost exposed item that holds
//   it, not a scope or pane around it; in an open combo list, the
//   highlighted entry (combo_entries.h) in the box's place;
// - the default only where Return presses it: a toggle drawn highlighted
//   while on is checked, not the default;
// - actions run only on an enabled, showing, uncovered item: Press (and
//   Toggle for check boxes) emits the matching `Accessible` signal, SetFocus
//   moves the keyboard focus there;
// - a text field offers its text to read, select and edit in one change, as a
//   paste would; a field in password mode shows only its mask characters; a
//   combo box reads as its shown choice; an `accessible_description` property
//   is the description (Qt puts a field's placeholder over the markup's);
// - a menu item names its action's shortcut as the Press key binding.
#pragma once

#include <QAccessibleActionInterface>
#include <QAccessibleEditableTextInterface>
#include <QAccessibleObject>
#include <QAccessibleTextInterface>

class QQuickItem;

namespace vantrel::gui {

// The `Accessible` attached object of the item, or null when it has none.
QObject* accessible_settings(const QQuickItem* item);

class ItemAccessible : public QAccessibleObject,
                       public QAccessibleActionInterface,
                       public QAccessibleTextInterface,
                       public QAccessibleEditableTextInterface {
public:
    explicit ItemAccessible(QQuickItem* item);

    QQuickItem* item() const;

    QWindow* window() const override;
    QAccessibleInterface* parent() const override;
    QAccessibleInterface* child(int index) const override;
    int childCount() const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;
    QRect rect() const override;
    QAccessible::Role role() const override;
    QString text(QAccessible::Text kind) const override;
    void setText(QAccessible::Text kind, const QString& text) override;
    QAccessible::State state() const override;
    void* interface_cast(QAccessible::InterfaceType type) override;

    QStringList actionNames() const override;
    void doAction(const QString& name) override;
    QStringList keyBindingsForAction(const QString& name) const override;

    void selection(int index, int* start, int* end) const override;
    int selectionCount() const override;
    void addSelection(int start, int end) override;
    void removeSelection(int index) override;
    void setSelection(int index, int start, int end) override;
    int cursorPosition() const override;
    void setCursorPosition(int position) override;
    QString text(int start, int end) const override;
    int characterCount() const override;
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint& point) const override;
    void scrollToSubstring(int start, int end) override;
    QString attributes(int offset, int* start, int* end) const override;

    void deleteText(int start, int end) override;
    void insertText(int offset, const QString& text) override;
    void replaceText(int start, int end, const QString& text) override;

protected:
    // Whether the item shows its children as its own (a combo box's field is
    // part of the box; a leaf answers for its parts itself).
    virtual bool has_children() const;
    // Enabled, showing and not under a dialog: only then do actions run.
    bool reachable() const;
    bool is_text_field() const;
    bool is_password() const;
    // The text the item shows as its own: a field's (masked) text, a label's.
    QString shown_text() const;
    QVariant setting(const char* name) const;
};

}  // namespace vantrel::gui
