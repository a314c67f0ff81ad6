// A combo box's open list as a reader hears it. Qt Quick 6.4 moves the
// highlight through the list while the box keeps the keyboard focus, and
// tells no one: the box's accessible (own_accessibility_item.h) reports the
// highlighted entry focused and selected in its place, and this watch sends
// the focus and selection events a native combo's list sends as its current
// entry moves, then the focus back to the box when the list closes.
#pragma once

#include <QObject>

class QQuickItem;

namespace vantrel::gui {

// The highlighted entry of `box`'s open list, or null while it is closed.
QQuickItem* highlighted_entry(const QQuickItem* box);

// The combo box of the window whose list holds `entry`, or null.
QQuickItem* combo_of_entry(QQuickItem* entry);

class ComboEntryWatch : public QObject {
    Q_OBJECT
public:
    // Watches `box` for its whole life (the watch is its child); once per box.
    static void watch(QQuickItem* box);

private slots:
    void highlight_moved();
    void list_closed();

private:
    explicit ComboEntryWatch(QQuickItem* box);
    void announce();

    QQuickItem* box_;
};

}  // namespace vantrel::gui
