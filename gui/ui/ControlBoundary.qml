import QtQuick
import Vantrel

// The boundary of the control it is put in (a text field, a push button or a
// combo box, all of which draw a `background` with a `border`). Fusion draws it
// from the window colour, which all but vanishes on the dark look's navy and
// on the light look's white; the muted ink reaches 3:1 against the control and
// what lies around it in both looks. A focused control and a primary
// (highlighted) button keep the accent, as Fusion draws them; a disabled
// control takes the divider colour.
Item {
    id: boundary
    objectName: "control_boundary"
    readonly property Item control: parent
    property bool focused: control ? control.activeFocus : false
    visible: false

    Binding {
        target: boundary.control && boundary.control.background ? boundary.control.background.border : null
        property: "color"
        value: !boundary.control.enabled ? Theme.border_color
               : boundary.focused || boundary.control.highlighted === true ? Theme.accent
               : Theme.muted_text_color
    }
}
