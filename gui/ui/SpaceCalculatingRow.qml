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
        Accessible.role: Accessible.ProgressBar
    }
    Text {
        objectName: "calculating_text"
        text: Texts.text(Texts.language, "panel_calculating")
        color: Theme.text_color
        anchors.verticalCenter: parent.verticalCenter
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
