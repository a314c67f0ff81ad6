import QtQuick
import Vantrel

// The keyboard focus mark: a 2 px accent line 2 px outside its parent's edge,
// so it reads apart from a filled (default) button and from the selection.
Rectangle {
    objectName: "focus_ring"
    property bool shown: false
    property real corner: 6
    visible: shown
    anchors.fill: parent
    anchors.margins: -3
    radius: corner + 3
    color: "transparent"
    border.width: 2
    border.color: Theme.accent
}
