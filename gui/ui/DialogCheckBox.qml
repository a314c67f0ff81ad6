import QtQuick
import Vantrel
import QtQuick.Controls
import QtQuick.Shapes

// A check box of the dialogs; Enter toggles it like Space does. Its box is
// drawn from the theme: Fusion's own border vanishes on the dark cards.
CheckBox {
    id: box
    Accessible.role: Accessible.CheckBox
    Accessible.name: text

    function user_toggle() {
        if (!enabled)
            return
        toggle()
        toggled()
    }
    Keys.onReturnPressed: user_toggle()
    Keys.onEnterPressed: user_toggle()
    // An assistive tool's toggle or press goes the same way as a click.
    Accessible.onToggleAction: user_toggle()
    Accessible.onPressAction: user_toggle()
    // A disabled box shows it: its label in the disabled text colour, its box faded.
    palette.windowText: enabled ? Theme.palette_foreground : Theme.muted_text_color

    indicator: Rectangle {
        objectName: "dialog_check_box_indicator"
        x: box.leftPadding
        y: (box.height - height) / 2
        width: 16
        height: 16
        radius: 3
        opacity: box.enabled ? 1 : 0.5
        color: box.checked ? Theme.accent : Theme.control_background
        border.width: 1
        border.color: box.visualFocus || box.checked ? Theme.accent : Theme.muted_text_color

        Shape {
            anchors.fill: parent
            visible: box.checked
            ShapePath {
                strokeColor: Theme.accent_foreground
                strokeWidth: 2
                fillColor: "transparent"
                capStyle: ShapePath.RoundCap
                joinStyle: ShapePath.RoundJoin
                PathSvg { path: "M 4 8.5 L 7 11.5 L 12.5 5" }
            }
        }
    }
}
