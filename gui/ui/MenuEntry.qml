import QtQuick
import QtQuick.Controls
import Vantrel

// An entry of the menu bar's menus: its action's text with the shortcut at the
// right, and the accessible press triggering the action as a click does.
MenuItem {
    id: entry
    readonly property string shortcut_text: action && action.shortcut ? String(action.shortcut) : ""

    rightPadding: shortcut_text === "" ? 12 : 24 + shortcut_label.implicitWidth + 12

    Text {
        id: shortcut_label
        objectName: "menu_shortcut"
        visible: entry.shortcut_text !== ""
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        text: entry.shortcut_text
        color: entry.enabled ? Theme.text_color : Theme.muted_text_color
        font.pixelSize: Theme.body_text_size
    }

    Accessible.role: Accessible.MenuItem
    Accessible.name: action ? action.text : text
    Accessible.onPressAction: {
        if (!enabled) return
        if (menu) menu.dismiss()
        if (action) action.trigger()
    }
}
