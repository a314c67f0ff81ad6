import QtQuick
import Vantrel
import QtQuick.Controls
import QtQuick.Layouts

// A settings page's choice list: at least 260 wide, wider only for its
// entries and never wider than the page. It shows `choice`, also after the
// user picked; a pick reports `chosen` with the new index, writes from
// outside report nothing.
DropDownBox {
    id: combo
    objectName: "settings_combo"

    property int choice: 0
    property string accessible_label
    signal chosen(int index)

    Layout.minimumWidth: 260
    Layout.preferredWidth: Math.max(260, implicitWidth)
    Layout.maximumWidth: parent ? Math.max(260, parent.width) : Number.POSITIVE_INFINITY
    Layout.minimumHeight: 32

    Accessible.name: accessible_label

    Binding on currentIndex {
        value: combo.choice
    }
    // A new entry list (another language) must not lose the shown choice.
    onModelChanged: currentIndex = Qt.binding(() => combo.choice)
    onActivated: (index) => combo.chosen(index)

    ControlBoundary { focused: combo.visualFocus }
    // Fusion's own focus frame all but vanishes in the dark look.
    FocusRing {
        shown: combo.visualFocus
        corner: 2
    }
}
