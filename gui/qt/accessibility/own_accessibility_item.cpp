#include "gui/qt/accessibility/own_accessibility_item.h"

#include "gui/qt/accessibility/combo_entries.h"

#include <QKeySequence>
#include <QRegularExpression>
#include <QQuickItem>
#include <QQuickWindow>

#include <algorithm>
#include <cstring>

namespace vantrel::gui {

namespace {

// An item declared in one file and extended in another (an inline component
// of a type) may carry one `Accessible` object per level: each holds what
// its level set.
QObjectList all_settings(const QQuickItem* item) {
    QObjectList out;
    for (QObject* child : item->children()) {
        if (std::strcmp(child->metaObject()->className(), "QQuickAccessibleAttached") == 0) out.append(child);
    }
    return out;
}

// A setting as the levels together give it: a flag any level sets, the first
// text or role one sets.
QVariant merged_setting(const QQuickItem* item, const char* name) {
    QVariant found;
    for (const QObject* level : all_settings(item)) {
        const QVariant value = level->property(name);
        if (value.metaType() == QMetaType::fromType<bool>()) {
            if (value.toBool()) return value;
            found = value;
        } else if (value.metaType() == QMetaType::fromType<QString>()) {
            if (!value.toString().isEmpty()) return value;
            found = value;
        } else {
            if (value.toInt() != 0) return value;
            if (!found.isValid()) found = value;
        }
    }
    return found;
}

// Drawn only to show where a list stands or where a menu's groups part,
// with nothing to name or do: a scroll indicator, a separator.
bool decoration(const QQuickItem* item) {
    return item->inherits("QQuickScrollIndicator") || item->inherits("QQuickMenuSeparator")
           || merged_setting(item, "role").toInt() == QAccessible::Separator;
}

bool exposed(const QQuickItem* item) {
    return accessible_settings(item) && !merged_setting(item, "ignored").toBool() && !decoration(item);
}

// The exposed items below `item`, in declaration order, looking through items
// that expose nothing themselves.
void collect_exposed(const QQuickItem* item, QList<QQuickItem*>& out) {
    for (QQuickItem* child : item->childItems()) {
        if (exposed(child)) out.append(child);
        else collect_exposed(child, out);
    }
}

QList<QQuickItem*> exposed_children(const QQuickItem* item) {
    QList<QQuickItem*> out;
    collect_exposed(item, out);
    return out;
}

bool is_dialog(const QQuickItem* item) { return merged_setting(item, "role").toInt() == QAccessible::Dialog; }

// A shown dialog at `item` or as its loaded item.
bool holds_dialog(const QQuickItem* item) {
    if (!item->isVisible()) return false;
    if (is_dialog(item)) return true;
    const auto loaded = item->property("item").value<QQuickItem*>();
    return loaded && loaded->isVisible() && is_dialog(loaded);
}

// A dialog painted after the item or one of its ancestors, beside it.
bool under_dialog(const QQuickItem* item) {
    for (const QQuickItem* node = item; node->parentItem(); node = node->parentItem()) {
        bool after = false;
        for (const QQuickItem* sibling : node->parentItem()->childItems()) {
            if (sibling == node) after = true;
            else if (after && holds_dialog(sibling)) return true;
        }
    }
    return false;
}

QRect global_rect(const QQuickItem* item, const QRectF& local) {
    if (!item->window()) return {};
    const QRectF scene = item->mapRectToScene(local);
    return QRect(item->window()->mapToGlobal(scene.topLeft().toPoint()), scene.size().toSize());
}

// The `Accessible` flags that map one to one onto the state bits.
void read_flags(const QQuickItem* item, QAccessible::State& state) {
    const auto flag = [item](const char* name) { return merged_setting(item, name).toBool(); };
    state.checkable = flag("checkable");
    state.checked = flag("checked");
    state.editable = flag("editable");
    state.focusable = flag("focusable");
    state.focused = flag("focused");
    state.multiLine = flag("multiLine");
    state.readOnly = flag("readOnly");
    state.selected = flag("selected");
    state.selectable = flag("selectable");
    state.pressed = flag("pressed");
    state.checkStateMixed = flag("checkStateMixed");
    state.defaultButton = flag("defaultButton");
    state.passwordEdit = flag("passwordEdit");
    state.selectableText = flag("selectableText");
    state.searchEdit = flag("searchEdit");
}

bool pressable_role(QAccessible::Role role) {
    switch (role) {
    case QAccessible::PushButton:
    case QAccessible::MenuItem:
    case QAccessible::ListItem:
    case QAccessible::PageTab:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
    case QAccessible::Link:
    case QAccessible::ComboBox:
        return true;
    default:
        return false;
    }
}

bool is_menu_title(const QQuickItem* item) { return item->inherits("QQuickMenuBarItem"); }

// A title's text without its mnemonic marks: "&File" reads "File", "&&" "&".
QString without_mnemonic(const QString& text) {
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('&') && i + 1 < text.size()) ++i;
        out += text[i];
    }
    return out;
}

// A menu title as a reader says it: "&File" reads "File"; a title with no
// letter of its own to mark carries a Latin one after it, "ไฟล์ (&F)", which
// is its key, told as the key binding, not part of its name.
QString title_name(QString text) {
    static const QRegularExpression access_letter(QStringLiteral(" \\(&[A-Za-z]\\)$"));
    return without_mnemonic(text.remove(access_letter));
}

// The focus is told by the innermost exposed part that holds it: a scope or
// pane around the focused control holds it too, but is not what has it.
bool holds_focus_itself(const QQuickItem* item) {
    if (!item->hasActiveFocus() || !item->window()) return false;
    for (const QQuickItem* inner = item->window()->activeFocusItem(); inner && inner != item;
         inner = inner->parentItem()) {
        if (exposed(inner)) return false;
    }
    return true;
}

// A list's row that the list keeps made while it lies scrolled out of view.
bool outside_its_view(const QQuickItem* item) {
    for (const QQuickItem* up = item->parentItem(); up; up = up->parentItem()) {
        if (!up->inherits("QQuickFlickable")) continue;
        const QRectF view = up->mapRectToScene(QRectF(0, 0, up->width(), up->height()));
        return !view.intersects(item->mapRectToScene(QRectF(0, 0, item->width(), item->height())));
    }
    return false;
}

// What an open list belongs to: the combo box or the menu whose content
// `popup_item` holds, or null.
QObject* popup_owner(const QQuickItem* popup_item) {
    const QQuickWindow* window = popup_item->window();
    if (!window) return nullptr;
    // Menus hang from the window (its menu bar), combo boxes from its items.
    QObjectList candidates = window->findChildren<QObject*>();
    candidates += window->contentItem()->findChildren<QObject*>();
    for (QObject* candidate : candidates) {
        const QObject* popup = candidate->inherits("QQuickMenu")       ? candidate
                               : candidate->inherits("QQuickComboBox") ? candidate->property("popup").value<QObject*>()
                                                                       : nullptr;
        const auto content = popup ? popup->property("contentItem").value<QQuickItem*>() : nullptr;
        if (content && popup_item->isAncestorOf(content)) return candidate;
    }
    return nullptr;
}

QString name_of(QObject* object) {
    QAccessibleInterface* face = object ? QAccessible::queryAccessibleInterface(object) : nullptr;
    return face ? face->text(QAccessible::Name) : QString();
}

// The name of a part that is named by what it belongs to: a scroll bar by
// what it scrolls, an open list by its combo box, a menu by its title.
QString owner_name(const QQuickItem* item) {
    if (item->inherits("QQuickScrollBar")) {
        for (QQuickItem* up = item->parentItem(); up; up = up->parentItem()) {
            if (exposed(up)) return name_of(up);
        }
        return {};
    }
    if (!item->inherits("QQuickPopupItem")) return {};
    QObject* owner = popup_owner(item);
    if (!owner) return {};
    if (owner->inherits("QQuickMenu")) return without_mnemonic(owner->property("title").toString());
    return name_of(owner);
}

// The list row the item is a part of, or null.
const QQuickItem* row_around(const QQuickItem* item) {
    for (const QQuickItem* up = item->parentItem(); up && !up->inherits("QQuickFlickable"); up = up->parentItem()) {
        if (exposed(up) && merged_setting(up, "role").toInt() == QAccessible::ListItem) return up;
    }
    return nullptr;
}

}  // namespace

QObject* accessible_settings(const QQuickItem* item) {
    const QObjectList levels = all_settings(item);
    return levels.isEmpty() ? nullptr : levels.first();
}

ItemAccessible::ItemAccessible(QQuickItem* item) : QAccessibleObject(item) {
    if (item->inherits("QQuickComboBox")) ComboEntryWatch::watch(item);
    // Qt Quick sends no event when an item's enabled state changes.
    QObject::connect(item, &QQuickItem::enabledChanged, item, [item] {
        QAccessible::State changed;
        changed.disabled = true;
        QAccessibleStateChangeEvent event(item, changed);
        QAccessible::updateAccessibility(&event);
    });
}

QQuickItem* ItemAccessible::item() const { return static_cast<QQuickItem*>(object()); }

QVariant ItemAccessible::setting(const char* name) const { return merged_setting(item(), name); }

bool ItemAccessible::has_children() const { return role() != QAccessible::ComboBox; }

QWindow* ItemAccessible::window() const { return item()->window(); }

QAccessibleInterface* ItemAccessible::parent() const {
    const QQuickWindow* window = item()->window();
    const QQuickItem* content = window ? window->contentItem() : nullptr;
    for (QQuickItem* up = item()->parentItem(); up && up != content; up = up->parentItem()) {
        if (exposed(up)) return QAccessible::queryAccessibleInterface(up);
    }
    return item()->window() ? QAccessible::queryAccessibleInterface(item()->window()) : nullptr;
}

QAccessibleInterface* ItemAccessible::child(int index) const {
    if (!has_children()) return nullptr;
    const QList<QQuickItem*> children = exposed_children(item());
    return index >= 0 && index < children.size() ? QAccessible::queryAccessibleInterface(children.at(index)) : nullptr;
}

int ItemAccessible::childCount() const { return has_children() ? int(exposed_children(item()).size()) : 0; }

int ItemAccessible::indexOfChild(const QAccessibleInterface* child) const {
    if (!has_children() || !child) return -1;
    return int(exposed_children(item()).indexOf(qobject_cast<QQuickItem*>(child->object())));
}

QAccessibleInterface* ItemAccessible::childAt(int x, int y) const {
    for (int i = childCount() - 1; i >= 0; --i) {
        QAccessibleInterface* face = child(i);
        if (!face || face->state().invisible || !face->rect().contains(x, y)) continue;
        QAccessibleInterface* deeper = face->childAt(x, y);
        return deeper ? deeper : face;
    }
    return nullptr;
}

QRect ItemAccessible::rect() const { return global_rect(item(), QRectF(0, 0, item()->width(), item()->height())); }

QAccessible::Role ItemAccessible::role() const {
    // A menu bar's title opens its menu, as a menu item of a menu bar does.
    if (is_menu_title(item())) return QAccessible::MenuItem;
    bool ok = false;
    const auto role = static_cast<QAccessible::Role>(setting("role").toInt(&ok));
    if (ok && role != QAccessible::NoRole) return role;
    return item()->inherits("QQuickText") ? QAccessible::StaticText : QAccessible::Client;
}

bool ItemAccessible::is_text_field() const {
    return item()->inherits("QQuickTextInput") || item()->inherits("QQuickTextEdit");
}

bool ItemAccessible::is_password() const {
    // TextInput.Password is 2, PasswordEchoOnEdit 3.
    const int echo = item()->property("echoMode").toInt();
    return setting("passwordEdit").toBool() || echo == 2 || echo == 3;
}

QString ItemAccessible::shown_text() const {
    if (is_text_field()) {
        const QString text = item()->property("text").toString();
        return is_password() ? QString(text.size(), QChar(0x25CF)) : text;
    }
    if (role() == QAccessible::EditableText) return item()->property("text").toString();
    if (role() == QAccessible::ComboBox) return item()->property("displayText").toString();
    const QString name = setting("name").toString();
    return name.isEmpty() ? item()->property("text").toString() : name;
}

QString ItemAccessible::text(QAccessible::Text kind) const {
    switch (kind) {
    case QAccessible::Name: {
        if (is_menu_title(item())) return title_name(item()->property("text").toString());
        const QString name = setting("name").toString();
        if (!name.isEmpty()) return name;
        // Qt Quick tells no name of a password field; such a field names
        // its label in `accessible_label`.
        const QString label = item()->property("accessible_label").toString();
        if (!label.isEmpty()) return label;
        if (is_text_field()) return item()->property("placeholderText").toString();
        if (role() == QAccessible::StaticText) return item()->property("text").toString();
        return owner_name(item());
    }
    case QAccessible::Description: {
        // Qt sets a field's placeholder as its description, over what the
        // markup sets; such a field says its own in `accessible_description`.
        const QString own = item()->property("accessible_description").toString();
        return own.isEmpty() ? setting("description").toString() : own;
    }
    case QAccessible::Value:
        if (is_text_field()) return shown_text();
        // A read-only box drawn in QML that shows a text (a path, say).
        if (role() == QAccessible::EditableText) return shown_text();
        if (role() == QAccessible::ComboBox) return shown_text();
        return {};
    case QAccessible::Accelerator: {
        const QStringList keys = keyBindingsForAction(pressAction());
        return keys.isEmpty() ? QString() : keys.first();
    }
    default:
        return {};
    }
}

void ItemAccessible::setText(QAccessible::Text kind, const QString& text) {
    if (kind == QAccessible::Value && is_text_field()) replaceText(0, characterCount(), text);
}

QAccessible::State ItemAccessible::state() const {
    QAccessible::State state;
    read_flags(item(), state);
    const QQuickItem* it = item();
    state.disabled = !it->isEnabled();
    state.invisible = !it->window() || !it->window()->isVisible() || !it->isVisible() || qFuzzyIsNull(it->opacity())
                      || under_dialog(it) || (role() == QAccessible::StaticText && text(QAccessible::Name).isEmpty());
    const QAccessible::Role r = role();
    if (r == QAccessible::ListItem && outside_its_view(it)) state.invisible = true;
    // A row's parts show exactly when the row does.
    if (const QQuickItem* row = row_around(it); row && outside_its_view(row)) state.invisible = true;
    if (r == QAccessible::CheckBox || r == QAccessible::RadioButton) {
        state.checkable = true;
        state.checked = it->property("checked").toBool();
    }
    if (r == QAccessible::PushButton && it->property("highlighted").toBool()) state.defaultButton = true;
    // A toggle drawn highlighted while on is checked, not the default.
    if (state.checkable) state.defaultButton = false;
    // A dialog keeps the pointer and the keys from what it covers.
    if (r == QAccessible::Dialog) state.modal = true;
    if (r == QAccessible::ComboBox) {
        state.expandable = true;
        const auto popup = it->property("popup").value<QObject*>();
        state.expanded = popup && popup->property("visible").toBool();
    }
    if (is_text_field()) {
        state.focusable = true;
        state.readOnly = state.readOnly || it->property("readOnly").toBool();
        state.editable = !state.readOnly;
        state.passwordEdit = is_password();
        state.selectableText = true;
    }
    // Qt Quick marks every static text focusable; only one the keys reach is.
    if (r == QAccessible::StaticText) state.focusable = false;
    if (it->activeFocusOnTab()) state.focusable = true;
    if (holds_focus_itself(it)) state.focused = true;
    // While its list is open, the highlighted entry has the focus in the box's place.
    if (r == QAccessible::ComboBox && highlighted_entry(it)) state.focused = false;
    if (QQuickItem* box = combo_of_entry(item())) {
        const bool current = highlighted_entry(box) == it;
        state.selectable = true;
        state.focused = current;
        state.selected = current;
    }
    // Qt Quick keeps a hidden window's focus item; a reader must hear one focus only.
    if (state.invisible) state.focused = false;
    return state;
}

bool ItemAccessible::reachable() const {
    const QAccessible::State now = state();
    return !now.disabled && !now.invisible;
}

void* ItemAccessible::interface_cast(QAccessible::InterfaceType type) {
    switch (type) {
    case QAccessible::ActionInterface:
        return static_cast<QAccessibleActionInterface*>(this);
    case QAccessible::TextInterface:
        if (is_text_field() || role() == QAccessible::StaticText || role() == QAccessible::EditableText
            || role() == QAccessible::ComboBox)
            return static_cast<QAccessibleTextInterface*>(this);
        break;
    case QAccessible::EditableTextInterface:
        if (is_text_field()) return static_cast<QAccessibleEditableTextInterface*>(this);
        break;
    default:
        break;
    }
    return QAccessibleObject::interface_cast(type);
}

QStringList ItemAccessible::actionNames() const {
    QStringList names;
    const QAccessible::Role r = role();
    if (r == QAccessible::CheckBox || r == QAccessible::RadioButton) names << toggleAction() << pressAction();
    else if (pressable_role(r)) names << pressAction();
    if (state().focusable) names << setFocusAction();
    return names;
}

void ItemAccessible::doAction(const QString& name) {
    if (!reachable()) return;
    if (name == setFocusAction()) {
        item()->forceActiveFocus(Qt::OtherFocusReason);
        return;
    }
    if (!actionNames().contains(name)) return;
    if (name == pressAction() && role() == QAccessible::ComboBox) {
        if (const auto popup = item()->property("popup").value<QObject*>()) QMetaObject::invokeMethod(popup, "open");
        return;
    }
    // The box chooses an entry on its click and closes the list.
    if (name == pressAction() && combo_of_entry(item())) {
        QMetaObject::invokeMethod(item(), "clicked");
        return;
    }
    if (name == pressAction() && is_menu_title(item())) {
        QMetaObject::invokeMethod(item(), "triggered");
        return;
    }
    // Each level's handler runs, as each level's signal handler would.
    for (QObject* level : all_settings(item())) {
        if (name == pressAction()) QMetaObject::invokeMethod(level, "pressAction");
        else if (name == toggleAction()) QMetaObject::invokeMethod(level, "toggleAction");
    }
}

QStringList ItemAccessible::keyBindingsForAction(const QString& name) const {
    if (name != pressAction()) return {};
    if (is_menu_title(item())) {
        const QKeySequence keys = QKeySequence::mnemonic(item()->property("text").toString());
        return keys.isEmpty() ? QStringList() : QStringList{keys.toString(QKeySequence::PortableText)};
    }
    const auto action = item()->property("action").value<QObject*>();
    if (!action) return {};
    const QVariant shortcut = action->property("shortcut");
    const QKeySequence keys = shortcut.metaType() == QMetaType::fromType<QKeySequence>()
                                  ? shortcut.value<QKeySequence>()
                                  : QKeySequence(shortcut.toString());
    if (keys.isEmpty()) return {};
    return {keys.toString(QKeySequence::PortableText)};
}

void ItemAccessible::selection(int index, int* start, int* end) const {
    *start = 0;
    *end = 0;
    if (index != 0 || !is_text_field()) return;
    *start = item()->property("selectionStart").toInt();
    *end = item()->property("selectionEnd").toInt();
}

int ItemAccessible::selectionCount() const {
    if (!is_text_field()) return 0;
    return item()->property("selectionStart").toInt() != item()->property("selectionEnd").toInt() ? 1 : 0;
}

void ItemAccessible::addSelection(int start, int end) { setSelection(0, start, end); }

void ItemAccessible::removeSelection(int index) {
    if (index == 0 && is_text_field()) QMetaObject::invokeMethod(item(), "deselect");
}

void ItemAccessible::setSelection(int index, int start, int end) {
    if (index != 0 || !is_text_field()) return;
    QMetaObject::invokeMethod(item(), "select", Q_ARG(int, start), Q_ARG(int, end));
}

int ItemAccessible::cursorPosition() const {
    return is_text_field() ? item()->property("cursorPosition").toInt() : 0;
}

void ItemAccessible::setCursorPosition(int position) {
    if (is_text_field()) item()->setProperty("cursorPosition", position);
}

QString ItemAccessible::text(int start, int end) const {
    const QString all = shown_text();
    start = std::clamp(start, 0, int(all.size()));
    end = end < 0 ? int(all.size()) : std::clamp(end, start, int(all.size()));
    return all.mid(start, end - start);
}

int ItemAccessible::characterCount() const { return int(shown_text().size()); }

QRect ItemAccessible::characterRect(int offset) const {
    if (!is_text_field()) return {};
    QRectF local;
    if (!QMetaObject::invokeMethod(item(), "positionToRectangle", Q_RETURN_ARG(QRectF, local), Q_ARG(int, offset)))
        return {};
    return global_rect(item(), local);
}

int ItemAccessible::offsetAtPoint(const QPoint&) const { return -1; }

void ItemAccessible::scrollToSubstring(int, int) {}

QString ItemAccessible::attributes(int, int* start, int* end) const {
    *start = 0;
    *end = characterCount();
    return {};
}

// An edit is one change of the whole text, so the field reports it once, as
// it reports a paste; the offsets are those of the text the tool reads, which
// in password mode has one mask character per character.
void ItemAccessible::replaceText(int start, int end, const QString& text) {
    if (!is_text_field() || !reachable() || state().readOnly) return;
    const QString old = item()->property("text").toString();
    start = std::clamp(start, 0, int(old.size()));
    end = std::clamp(end, start, int(old.size()));
    const QString now = old.left(start) + text + old.mid(end);
    if (now != old) item()->setProperty("text", now);
    item()->setProperty("cursorPosition", start + int(text.size()));
}

void ItemAccessible::deleteText(int start, int end) { replaceText(start, end, QString()); }

void ItemAccessible::insertText(int offset, const QString& text) { replaceText(offset, offset, text); }

}  // namespace vantrel::gui
