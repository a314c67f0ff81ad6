import QtQuick
import QtQuick.Layouts
import Vantrel

// A job's message, with its summary as "{} {}." when there is one, in the
// error colour once the job failed; the note below it while there is one.
ColumnLayout {
    id: part
    property job_status_view status
    spacing: 4

    // A failure is said as it shows: its text appears anew, as an alert.
    readonly property bool failed: status.phase >= 7 && !status.cancelled
    component MessageText: Text {
        objectName: "message_text"
        text: part.status.summary_text === "" ? part.status.message
                                              : Texts.text(Texts.language, "join_two",
                                                           [part.status.message, part.status.summary_text]) + "."
        color: part.failed ? Theme.danger_color : Theme.palette_foreground
        wrapMode: Text.WordWrap
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    Loader {
        objectName: "message_slot"
        Layout.fillWidth: true
        active: !part.failed
        visible: active
        sourceComponent: MessageText {}
    }
    Loader {
        objectName: "failure_message_slot"
        Layout.fillWidth: true
        active: part.failed
        visible: active
        sourceComponent: MessageText { Accessible.role: Accessible.AlertMessage }
    }
    Loader {
        objectName: "message_note"
        Layout.fillWidth: true
        active: part.status.note_text !== ""
        visible: active
        sourceComponent: Text {
            text: part.status.note_text
            color: Theme.text_color
            font.pixelSize: Theme.body_text_size
            wrapMode: Text.WordWrap
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
}
