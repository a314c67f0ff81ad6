import QtQuick
import Vantrel

// The one-pixel separator of the windows.
Rectangle {
    objectName: "separator_line"
    implicitHeight: 1
    height: 1
    color: Theme.separator_color
}
