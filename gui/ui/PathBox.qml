import QtQuick
import Vantrel

// A folder path shown as plain text, not as a field: it takes no typing (the
// Browse… beside it changes it). A path too wide for it is cut at its start
// behind a "…", so its end (the folder's own name) stays in view. Assistive
// tools get the whole path as its text, and `label` as its description.
Item {
    id: box
    property string text
    property string label
    readonly property bool overflowing: path_text.implicitWidth > width - 16
    readonly property real area_x: overflowing ? 20 : 8
    implicitHeight: path_text.implicitHeight + 8
    Accessible.role: Accessible.StaticText
    Accessible.name: text
    Accessible.description: label

    Loader {
        objectName: "path_mark"
        x: 8
        height: box.height
        active: box.overflowing
        visible: active
        sourceComponent: Component {
            Text {
                text: "…"
                verticalAlignment: Text.AlignVCenter
                color: Theme.text_color
                Accessible.ignored: true
            }
        }
    }
    Item {
        objectName: "path_area"
        x: box.area_x
        width: Math.max(0, box.width - box.area_x - 8)
        height: box.height
        clip: true

        Text {
            id: path_text
            objectName: "path_text"
            x: Math.min(0, parent.width - implicitWidth)
            width: implicitWidth
            height: parent.height
            text: box.text
            verticalAlignment: Text.AlignVCenter
            color: Theme.palette_foreground
            Accessible.ignored: true
        }
    }
}
