import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantrel

// An archive that could not be opened: the title, the reason and the way to
// open another one, centred in the content area.
FocusScope {
    id: panel
    objectName: "failure_panel"
    required property QtObject root

    ColumnLayout {
        objectName: "failure_column"
        anchors.fill: parent
        anchors.margins: 40
        spacing: 12

        Item { Layout.fillHeight: true }
        Text {
            objectName: "failure_title"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: Texts.text(Texts.language, "main_unable_to_open", [panel.root.state.archive_path_text])
            color: Theme.palette_foreground
            font.pixelSize: 16
            font.weight: Font.DemiBold
            wrapMode: Text.Wrap
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Text {
            objectName: "failure_reason"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            visible: text !== ""
            text: panel.root.state.open_error_text
            color: Theme.text_color
            wrapMode: Text.WordWrap
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        DialogButton {
            id: open_another
            objectName: "open_another_button"
            Layout.alignment: Qt.AlignHCenter
            // Never wider than the area less the margins, never below 32.
            Layout.preferredWidth: Math.max(32, Math.min(implicitWidth, panel.root.content_width - 80))
            focus: true
            text: Texts.text(Texts.language, "main_open_another")
            onClicked: panel.root.state.open_archive_requested()
        }
        Item { Layout.fillHeight: true }
    }
}
