import QtQuick
import QtQuick.Layouts
import Vantrel

// A row label of the Add form: one line, centred in its row, read before the
// row's control.
Text {
    Layout.alignment: Qt.AlignLeft | Qt.AlignVCenter
    color: Theme.palette_foreground
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}
