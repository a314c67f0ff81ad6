import QtQuick
import Vantrel
import QtQuick.Controls
import QtQuick.Layouts

// An on/off row of the settings pages: a 40 x 20 switch, then 12 px to its
// right a wrapping label that toggles it too. `checked` is set first, then
// `toggled` reports the user's change; setting `checked` from outside reports
// nothing. Hosts link it both ways with a Binding from their property and
// write the property back in onCheckedChanged: a plain binding would be cut
// by the first user change.
Item {
    id: choice
    objectName: "settings_choice"

    property string text
    property bool checked: false
    signal toggled()

    readonly property real needed_height: Math.max(20, label.implicitHeight)
    // Set later, not bound: a layout ignores a height its own pass changed
    // (the width it gives re-wraps the label), so the change must come after.
    property real laid_out_height: 20
    onNeeded_heightChanged: Qt.callLater(() => { choice.laid_out_height = choice.needed_height })

    implicitWidth: 40 + 12 + label.implicitWidth
    implicitHeight: laid_out_height
    Layout.fillWidth: true
    Layout.minimumWidth: 40 + 12
    Layout.minimumHeight: laid_out_height

    function user_toggle() {
        choice.checked = !choice.checked
        choice.toggled()
    }

    Switch {
        id: toggle
        objectName: "settings_choice_switch"
        x: 0
        width: 40
        height: choice.height
        padding: 0
        spacing: 0
        focusPolicy: Qt.StrongFocus
        Accessible.role: Accessible.CheckBox
        Accessible.name: choice.text
        Accessible.checkable: true
        Accessible.checked: checked

        indicator: Item {
            objectName: "settings_choice_switch_area"
            x: 0
            y: Math.max(0, (toggle.height - 20) / 2)
            width: 40
            height: 20
            Rectangle {
                objectName: "settings_choice_track"
                width: 40
                height: 20
                radius: 10
                color: toggle.checked ? Theme.accent : Theme.palette_control_background
                border.width: toggle.checked ? 0 : 1
                border.color: toggle.visualFocus ? Theme.accent : Theme.palette_border
                Rectangle {
                    objectName: "settings_choice_knob"
                    readonly property int inset: 2
                    width: 20 - 2 * inset
                    height: width
                    radius: width / 2
                    x: toggle.checked ? 40 - inset - width : inset
                    y: (20 - height) / 2
                    color: toggle.checked ? Theme.accent_foreground : Theme.muted_text_color
                    Behavior on x { NumberAnimation { duration: 100 } }
                }
            }
            Rectangle {
                visible: toggle.visualFocus
                x: -2
                y: -2
                width: 44
                height: 24
                radius: 12
                color: "transparent"
                border.width: 1
                border.color: Theme.accent
            }
        }
        contentItem: Item {}

        onToggled: {
            choice.checked = checked
            choice.toggled()
        }
        Keys.onReturnPressed: choice.user_toggle()
        Keys.onEnterPressed: choice.user_toggle()
    }
    // The switch follows `checked` even after the user has changed it.
    Binding {
        target: toggle
        property: "checked"
        value: choice.checked
    }

    Item {
        id: label_cell
        objectName: "settings_choice_label_cell"
        x: 52
        width: Math.max(0, choice.width - 52)
        height: choice.height

        Text {
            id: label
            objectName: "settings_choice_label"
            width: parent.width
            y: Math.max(0, (parent.height - height) / 2)
            text: choice.text
            wrapMode: Text.WordWrap
            color: Theme.palette_foreground
            Accessible.ignored: true
        }
        TapHandler {
            onTapped: choice.user_toggle()
        }
    }
}
