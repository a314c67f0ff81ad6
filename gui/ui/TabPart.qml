import QtQuick
import Vantrel
import QtQuick.Layouts

// One 176 x 32 entry of the settings window's tab column. It only reports
// clicks; the window decides what is selected and whether the tab list is
// being used from the keyboard.
Rectangle {
    id: tab
    objectName: "tab_part"

    property string title
    property bool selected: false
    property bool keyboard_focus: false
    property bool list_focused: false
    signal clicked()

    width: 176
    height: 32
    implicitWidth: 176
    implicitHeight: 32
    Layout.minimumHeight: 32
    Layout.maximumHeight: 32
    radius: 6
    color: selected ? Theme.border_color : hover.hovered ? Theme.subtle_background : "transparent"

    Accessible.role: Accessible.ListItem
    Accessible.name: tab.title
    Accessible.selectable: true
    Accessible.selected: tab.selected
    // The tab list holds the keys; its selected tab is the one a reader is on.
    Accessible.focused: tab.selected && tab.list_focused
    Accessible.onPressAction: if (tab.enabled) tab.clicked()

    HoverHandler {
        id: hover
    }

    Loader {
        objectName: "tab_part_marker"
        active: tab.selected
        visible: active
        x: 0
        y: 8
        width: 3
        height: 16
        sourceComponent: Rectangle {
            radius: 1.5
            color: Theme.accent
        }
    }

    Loader {
        objectName: "tab_part_focus_ring"
        active: tab.selected && tab.keyboard_focus
        visible: active
        x: 2
        y: 2
        width: tab.width - 4
        height: 28
        sourceComponent: Rectangle {
            color: "transparent"
            radius: 4
            border.width: 1
            border.color: Theme.accent
        }
    }

    Text {
        objectName: "tab_part_title"
        x: 12
        width: Math.max(0, tab.width - 20)
        height: 32
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        maximumLineCount: 1
        text: tab.title
        color: Theme.palette_foreground
        Accessible.role: Accessible.StaticText
        Accessible.name: tab.title
    }

    TapHandler {
        onTapped: tab.clicked()
    }
}
