import QtQuick
import Vantrel

// The boundary of the text field it is put in (ControlBoundary), and its text
// colour: a disabled field takes the disabled text colour for its text.
ControlBoundary {
    id: boundary
    objectName: "field_boundary"

    Binding {
        target: boundary.control
        property: "color"
        value: boundary.control.enabled ? Theme.palette_foreground : Theme.muted_text_color
    }
}
