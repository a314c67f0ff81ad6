import QtQuick
import QtQuick.Layouts
import Vantrel

// A job's progress: the meter, the size and rate row, and the archive line
// while there is one. It reads no phase, so a paused job keeps all of it.
ColumnLayout {
    id: part
    property job_status_view status
    spacing: 8

    ProgressMeter {
        objectName: "progress_meter"
        Layout.fillWidth: true
        fraction: part.status.progress
        label: part.status.size_text
    }
    RowLayout {
        objectName: "progress_row"
        Layout.fillWidth: true
        spacing: 12
        Text {
            objectName: "progress_size"
            Layout.fillWidth: true
            text: part.status.size_text
            color: Theme.palette_foreground
            elide: Text.ElideRight
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Text {
            objectName: "progress_rate"
            text: part.status.rate_text
            visible: text !== ""
            color: Theme.text_color
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
    Loader {
        objectName: "progress_archive_line"
        Layout.fillWidth: true
        active: part.status.archive_remaining_text !== ""
        visible: active
        sourceComponent: Text {
            text: part.status.archive_remaining_text
            color: Theme.text_color
            font.pixelSize: Theme.body_text_size
            elide: Text.ElideRight
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
}
