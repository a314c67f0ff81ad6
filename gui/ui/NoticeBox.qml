import QtQuick
import Vantrel

// A short message over whatever view is shown, centred near the top; it
// takes no input, so the view below stays usable.
Item {
    id: notice
    objectName: "notice"
    required property QtObject root

    readonly property real max_text_width: Math.max(0, root.content_width - 32 - 32)

    TextMetrics {
        id: metrics
        text: notice.root.state.notice_text
    }
    Rectangle {
        id: box
        objectName: "notice_box"
        width: Math.min(Math.ceil(metrics.advanceWidth) + 32, notice.root.content_width - 32)
        height: message.implicitHeight + 20
        x: (notice.width - width) / 2
        y: 16
        radius: 6
        color: Theme.dark ? "#2C2C2C" : "#F0F0F0"
        border.width: 1
        border.color: Theme.border_color

        Text {
            id: message
            objectName: "notice_text"
            x: 16
            y: 10
            width: box.width - 32
            text: notice.root.state.notice_text
            wrapMode: Text.WordWrap
            horizontalAlignment: Text.AlignHCenter
            color: notice.root.state.notice_is_error ? Theme.danger_color : Theme.palette_foreground
            // An error is spoken as it shows, not only when reached.
            Accessible.role: notice.root.state.notice_is_error ? Accessible.AlertMessage : Accessible.StaticText
            Accessible.name: text
        }
    }
}
