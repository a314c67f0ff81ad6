import QtQuick
import QtQuick.Controls
import Vantrel

// Work of unknown length: a 16 px busy indicator and what is being done.
Row {
    id: panel
    property string text
    // What of the work is done, 0 to 1, where the text says it; -1 unknown.
    property real fraction: -1
    spacing: 8

    BusyIndicator {
        objectName: "gauge_indicator"
        width: 16
        height: 16
        running: true
        anchors.verticalCenter: parent.verticalCenter
        // Read by the program's own accessible interface: the gauge is a
        // progress bar from 0 to 1 at `fraction`, or busy with no value.
        property string label: panel.text
        property real fraction: panel.fraction
        property string value_text: Texts.text(Texts.language, "gauge_under_way")
    }
    Text {
        objectName: "gauge_text"
        width: panel.width - 24
        text: panel.text
        color: Theme.text_color
        elide: Text.ElideRight
        anchors.verticalCenter: parent.verticalCenter
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
