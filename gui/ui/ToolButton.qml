import QtQuick
import QtQuick.Layouts
import Vantrel

// A toolbar button: an 18 px outline icon above a one-line label. A click,
// Space, Enter or the accessible press raises `clicked`, only while enabled.
// In a ToolbarRow the buttons share one Tab stop and Left, Right, Home and End
// move the focus among them; elsewhere each is a Tab stop of its own.
Rectangle {
    id: button
    objectName: "tool_button"
    property string icon
    property string text
    property bool highlighted: false
    // A button that stays on or off: told as a check box, the toggle Qt 6.4
    // reports on the bus.
    property bool checkable: false
    property bool checked: false
    property string accessible_label: text
    signal clicked()

    readonly property bool is_tool_button: true
    readonly property Item group: parent && parent.toolbar_current !== undefined ? parent : null
    activeFocusOnTab: !group || group.tab_stop === button
    onActiveFocusChanged: if (activeFocus && group) group.toolbar_current = button

    // The next enabled, shown button of the row in that direction (Home and
    // End go as far as it goes).
    function step_focus(step, far) {
        if (!group) return
        const peers = []
        for (let i = 0; i < group.children.length; ++i) {
            const child = group.children[i]
            if (child.is_tool_button === true && child.enabled && child.visible) peers.push(child)
        }
        let at = peers.indexOf(button)
        if (far) at = step < 0 ? 0 : peers.length - 1
        else at = Math.max(0, Math.min(peers.length - 1, at + step))
        if (peers.length > 0) peers[at].forceActiveFocus(Qt.TabFocusReason)
    }
    Keys.onPressed: (event) => {
        switch (event.key) {
        case Qt.Key_Space:
        case Qt.Key_Return:
        case Qt.Key_Enter:
            if (enabled) clicked()
            break
        case Qt.Key_Left: step_focus(-1, false); break
        case Qt.Key_Right: step_focus(1, false); break
        case Qt.Key_Home: step_focus(-1, true); break
        case Qt.Key_End: step_focus(1, true); break
        default:
            event.accepted = false
            return
        }
        event.accepted = true
    }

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
    FocusRing {
        shown: button.activeFocus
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

    Accessible.role: checkable ? Accessible.CheckBox : Accessible.Button
    Accessible.name: accessible_label
    Accessible.focusable: true
    Accessible.onPressAction: if (enabled) clicked()
    Accessible.onToggleAction: if (enabled) clicked()
}
