import QtQuick
import Vantrel

// A job's meter. Its accessible interface is the program's own, found by this
// type's name: Qt Quick offers a value only to sliders and the like, and a
// progress bar's reader needs the percentage (0 to 100, not clamped).
MeterBar {
    property string label
    Accessible.role: Accessible.ProgressBar
    Accessible.name: label
}
