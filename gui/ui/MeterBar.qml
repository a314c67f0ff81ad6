import QtQuick
import Vantrel

// A 6 px bar: the track, and a fill of `fraction` of the width (at least 6 px
// above 0; none at 0, below or NaN, full from 1 on).
Item {
    id: meter
    property real fraction: 0
    property bool warning: false
    implicitHeight: 6

    Rectangle {
        objectName: "meter_track"
        anchors.fill: parent
        radius: 3
        color: Theme.border_color
    }
    Rectangle {
        objectName: "meter_fill"
        height: parent.height
        radius: 3
        // NaN > 0 is false, so NaN draws nothing.
        width: meter.fraction > 0 ? Math.max(6, Math.min(1, meter.fraction) * meter.width) : 0
        visible: width > 0
        color: meter.warning ? Theme.danger_color : Theme.accent
    }
}
