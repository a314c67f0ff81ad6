import QtQuick
import QtQuick.Controls
import Vantrel

// The disk-space panel while no plan has arrived: a 16 px busy gauge and
// "Calculating…" 8 px beside it.
Row {
    spacing: 8

    BusyIndicator {
        objectName: "calculating_gauge"
        width: 16
        height: 16
        running: true
        anchors.verticalCenter: parent.verticalCenter
        // Read by the program's own accessible interface, as the task window's gauge.
        property string label: calculating_text.text
    }
    Text {
        id: calculating_text
        objectName: "calculating_text"
        text: Texts.text(Texts.language, "panel_calculating")
        color: Theme.text_color
        anchors.verticalCenter: parent.verticalCenter
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
