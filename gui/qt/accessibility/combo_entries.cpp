/*
 * Finds the highlighted entry of a combo box's open list, finds the box again from such an entry,
 * and sends the accessibility events for both. The box, popup and list are reached by property,
 * class and method names at run time, so a renamed one shows up as a missing result and not as a
 * build error. A ComboEntryWatch ties this together: a moved highlight or an opened popup queues
 * an announcement, and a closed popup reports the box.
 */
#include "gui/qt/accessibility/combo_entries.h"

#include <QAccessible>
#include <QQuickItem>
#include <QQuickWindow>

namespace vantrel::gui {

namespace {

QObject* popup_of(const QQuickItem* box) { return box->property("popup").value<QObject*>(); }

QQuickItem* list_of(const QQuickItem* box) {
    const QObject* popup = popup_of(box);
    return popup ? popup->property("contentItem").value<QQuickItem*>() : nullptr;
}

// Goes on into a combo box's own children too, and lists each box before what lies below it.
void combo_boxes_below(QQuickItem* item, QList<QQuickItem*>& out) {
    for (QQuickItem* child : item->childItems()) {
        if (child->inherits("QQuickComboBox")) out.append(child);
        combo_boxes_below(child, out);
    }
}

void send(QObject* object, QAccessible::Event type) {
    QAccessibleEvent event(object, type);
    QAccessible::updateAccessibility(&event);
}

}  // namespace

QQuickItem* highlighted_entry(const QQuickItem* box) {
    const QObject* popup = popup_of(box);
    QQuickItem* list = list_of(box);
    if (!popup || !popup->property("visible").toBool() || !list) return nullptr;
    const int index = box->property("highlightedIndex").toInt();
    // A style's list is a ListView; any other list names no entry.
    if (index < 0 || list->metaObject()->indexOfMethod("itemAtIndex(int)") < 0) return nullptr;
    QQuickItem* entry = nullptr;
    QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, entry), Q_ARG(int, index));
    return entry;
}

// A popup's items hang under the window's overlay and not under their box, so walking up the
// parents cannot reach the box. The lists of the window's boxes are searched for the entry
// instead.
QQuickItem* combo_of_entry(QQuickItem* entry) {
    if (!entry->inherits("QQuickAbstractButton") || !entry->window()) return nullptr;
    // Only a part of a popup is looked for among the boxes' lists.
    const QQuickItem* up = entry->parentItem();
    while (up && !up->inherits("QQuickPopupItem")) up = up->parentItem();
    if (!up) return nullptr;
    QList<QQuickItem*> boxes;
    combo_boxes_below(entry->window()->contentItem(), boxes);
    for (QQuickItem* box : boxes) {
        const QQuickItem* list = list_of(box);
        if (list && list->isAncestorOf(entry)) return box;
    }
    return nullptr;
}

void ComboEntryWatch::watch(QQuickItem* box) {
    // The watch is a direct child of its box, so finding one there means that the box is already
    // watched; a second would send every event twice.
    if (box->findChild<ComboEntryWatch*>(QString(), Qt::FindDirectChildrenOnly)) return;
    new ComboEntryWatch(box);
}

ComboEntryWatch::ComboEntryWatch(QQuickItem* box) : QObject(box), box_(box) {
    connect(box, SIGNAL(highlightedIndexChanged()), this, SLOT(highlight_moved()));
    if (QObject* popup = popup_of(box)) {
        connect(popup, SIGNAL(opened()), this, SLOT(highlight_moved()));
        connect(popup, SIGNAL(closed()), this, SLOT(list_closed()));
    }
}

// The list makes and places the entry after the highlight moves: it is read
// once the move is done.
void ComboEntryWatch::highlight_moved() {
    QMetaObject::invokeMethod(this, &ComboEntryWatch::announce, Qt::QueuedConnection);
}

void ComboEntryWatch::announce() {
    // The popup may have closed, or the highlight gone, between the queued call and now.
    QQuickItem* entry = highlighted_entry(box_);
    if (!entry) return;
    send(entry, QAccessible::Focus);
    send(entry, QAccessible::Selection);
}

void ComboEntryWatch::list_closed() {
    // If the focus has moved elsewhere by the time the list closes, reporting the box would point
    // the reader at the wrong control.
    if (box_->hasActiveFocus()) send(box_, QAccessible::Focus);
}

}  // namespace vantrel::gui
