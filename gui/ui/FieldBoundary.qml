import QtQuick
import Vantrel

// The boundary of the text field it is put in. Fusion draws it from the
// window colour, which all but vanishes on the dark look's navy; the muted
// ink reaches 3:1 against the field and what lies around it in both looks.
// The focused field keeps the accent; a disabled one takes the disabled text
// colour for its text and the divider colour for its boundary.
Item {
    id: boundary
    objectName: "field_boundary"
    readonly property Item field: parent
    visible: false

    Binding {
        target: boundary.field && boundary.field.background ? boundary.field.background.border : null
        property: "color"
        value: !boundary.field.enabled ? Theme.border_color
               : boundary.field.activeFocus ? Theme.accent : Theme.muted_text_color
    }
    Binding {
        target: boundary.field
        property: "color"
        value: boundary.field.enabled ? Theme.palette_foreground : Theme.muted_text_color
    }
}
