import QtQuick
import Vantrel
import QtQuick.Layouts

// A read-only box showing a path. Paths are long and have few spaces, so the
// text wraps after a "/" (inside a name only when the name alone is too long)
// and the box grows; it takes no focus and no mouse.
Rectangle {
    id: field
    objectName: "path_field"

    property string text
    property string accessible_label

    readonly property real text_width: Math.max(0, width - 20)

    color: Theme.control_background
    border.width: 1
    border.color: Theme.border_color
    radius: 4
    // The wrapped text's height, 6 above and below, at least 28.
    readonly property real needed_height: Math.max(path.contentHeight + 12, 28)
    // Set later, not bound: a layout ignores a height its own pass changed
    // (the width it gives re-wraps the text), so the change must come after.
    property real laid_out_height: 28
    onNeeded_heightChanged: Qt.callLater(() => { field.laid_out_height = field.needed_height })

    implicitWidth: 120
    implicitHeight: laid_out_height
    Layout.fillWidth: true
    Layout.minimumWidth: 120
    Layout.minimumHeight: laid_out_height

    Accessible.role: Accessible.StaticText
    Accessible.name: field.accessible_label
    // Qt 6.4 gives a static text no value: the path is its description.
    Accessible.description: field.text

    Text {
        id: path
        objectName: "path_field_text"
        x: 10
        width: field.text_width
        anchors.verticalCenter: parent.verticalCenter
        text: field.text
        wrapMode: Text.WrapAtWordBoundaryOrAnywhere
        elide: Text.ElideNone
        color: Theme.palette_foreground
        Accessible.ignored: true
    }
}
