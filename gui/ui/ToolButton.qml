import QtQuick
import QtQuick.Layouts
import Vantrel

// A toolbar button: an 18 px outline icon above a one-line label. It takes
// no keyboard focus; a click or the accessible press raises `clicked`, both
// only while enabled.
Rectangle {
    id: button
    objectName: "tool_button"
    property string icon
    property string text
    property bool highlighted: false
    property string accessible_label: text
    signal clicked()

    readonly property color ink: enabled ? Theme.text_color : Theme.muted_text_color
    readonly property bool hot: enabled && (touch.containsMouse || touch.pressed || highlighted)

    implicitHeight: 54
    implicitWidth: Math.max(68, label.implicitWidth + 16)
    Layout.minimumWidth: 68
    Layout.preferredHeight: implicitHeight
    radius: 6
    color: hot ? Theme.border_color : "transparent"

    // The icon box and the label, centred as one stack between 6 and 6.
    readonly property real label_height: text === "" ? 0 : label.implicitHeight
    readonly property real stack_top: 6 + Math.max(0, (height - 12 - 22 - label_height) / 2)

    Item {
        objectName: "tool_icon_box"
        x: 8
        y: button.text === "" ? (button.height - 18) / 2 : button.stack_top
        width: Math.max(0, button.width - 16)
        height: 18
        OutlineGlyph {
            objectName: "tool_icon"
            x: Math.max(0, button.width - 34) / 2
            width: 18
            height: 18
            view_size: 18
            path: button.icon
            stroke_color: button.ink
            stroke_width: 1.5
        }
    }
    Text {
        id: label
        objectName: "tool_label"
        x: 8
        y: button.stack_top + 22
        width: Math.max(0, button.width - 16)
        visible: button.text !== ""
        text: button.text
        color: button.ink
        font.pixelSize: Theme.body_text_size
        horizontalAlignment: Text.AlignHCenter
        elide: Text.ElideRight
        maximumLineCount: 1
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    MouseArea {
        id: touch
        objectName: "tool_touch"
        anchors.fill: parent
        enabled: button.enabled
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: button.clicked()
    }

    Accessible.role: Accessible.Button
    Accessible.name: accessible_label
    Accessible.onPressAction: if (enabled) clicked()
}
