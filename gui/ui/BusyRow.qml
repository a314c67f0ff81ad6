import QtQuick
import QtQuick.Controls
import Vantrel

// Work in progress: a 16 px spinner and a text beside it, 8 apart. The host
// gives the box; the text is cut, never elided, when the box is narrow.
Item {
    id: row
    objectName: "busy_row"
    property string busy_text
    // What of the work is done, 0 to 1, where the text says it; -1 unknown.
    property real fraction: -1

    implicitWidth: 24 + label.implicitWidth
    implicitHeight: Math.max(16, label.implicitHeight)

    BusyIndicator {
        objectName: "busy_spinner"
        width: 16
        height: 16
        padding: 0
        running: row.visible
        // Read by the program's own accessible interface: a progress bar from
        // 0 to 1 at `fraction`, or busy with no value, named by the text.
        property string label: row.busy_text
        property real fraction: row.fraction
        property string value_text: Texts.text(Texts.language, "gauge_under_way")
    }
    Text {
        id: label
        objectName: "busy_label"
        x: 24
        width: Math.max(0, row.width - 24)
        height: row.height
        text: row.busy_text
        color: Theme.text_color
        verticalAlignment: Text.AlignVCenter
        clip: true
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
