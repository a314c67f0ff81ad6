import QtQuick
import Vantrel

// A job's meter. Its accessible interface is the program's own, found by this
// type's name: Qt Quick offers a value only to sliders and the like. It reads
// `fraction` from 0 to 1 as it is, not clamped, with its percentage as the
// value text.
MeterBar {
    property string label
    Accessible.role: Accessible.ProgressBar
    Accessible.name: label
}
