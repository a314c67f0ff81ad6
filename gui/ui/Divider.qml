import QtQuick
import Vantrel

// A one-pixel line between panes; the placing part gives its size.
Rectangle {
    objectName: "divider"
    implicitWidth: 1
    implicitHeight: 1
    color: Theme.divider_color
}
