import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantrel

// The end of a job: "Archive created" with the path (and the files that
// changed while they were read), or "The archive was not created" with the
// error, said as it shows and with each button; Open folder or Back, then
// Close. Close, which changes nothing, is the default: it has the focus when
// the page opens and Return presses it; Escape closes from anywhere on the page.
ColumnLayout {
    id: result_page
    objectName: success ? "success_page" : "failure_page"
    property var add
    property bool success: true
    spacing: 12

    readonly property Item default_button: close_button
    readonly property string reason: !success && add ? add.error_text : ""
    Component.onCompleted: default_button.forceActiveFocus(Qt.TabFocusReason)
    Keys.onEscapePressed: result_page.add.close_requested()
    Keys.onReturnPressed: default_button.clicked()
    Keys.onEnterPressed: default_button.clicked()

    Text {
        objectName: "result_title"
        Layout.fillWidth: true
        text: Texts.text(Texts.language, result_page.success ? "add_archive_created" : "add_archive_not_created")
        font.weight: 600
        color: result_page.success ? (Theme.dark ? "#6CCB5F" : "#0F7B0F") : (Theme.dark ? "#FF99A4" : "#C42B1C")
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    Text {
        objectName: "result_detail"
        Layout.fillWidth: true
        Layout.fillHeight: !changed_note.active && !folder_note.active
        verticalAlignment: Text.AlignTop
        text: result_page.add ? (result_page.success ? result_page.add.created_path : result_page.add.error_text) : ""
        wrapMode: Text.WrapAtWordBoundaryOrAnywhere
        color: result_page.success ? (Theme.dark ? "#C9D2E0" : "#2B3445") : Theme.palette_foreground
        Accessible.role: result_page.success ? Accessible.StaticText : Accessible.AlertMessage
        Accessible.name: text
    }
    // Open folder found no file manager: where the archive is, in words.
    Loader {
        id: folder_note
        objectName: "open_folder_note_loader"
        Layout.fillWidth: true
        Layout.fillHeight: !changed_note.active
        active: result_page.success && !!result_page.add && result_page.add.open_folder_note !== ""
        visible: active
        sourceComponent: Component {
            Text {
                objectName: "open_folder_note"
                verticalAlignment: Text.AlignTop
                text: result_page.add.open_folder_note
                wrapMode: Text.WrapAtWordBoundaryOrAnywhere
                color: Theme.dark ? "#FFD37A" : "#8A5300"
                // Said as it shows: the files are not shown where the user looks.
                Accessible.role: Accessible.AlertMessage
                Accessible.name: text
            }
        }
    }
    Loader {
        id: changed_note
        Layout.fillWidth: true
        Layout.fillHeight: true
        active: result_page.success && !!result_page.add && result_page.add.changed_files.length > 0
        visible: active
        sourceComponent: Component {
            Text {
                objectName: "changed_files_text"
                verticalAlignment: Text.AlignTop
                text: Texts.plural(Texts.language, "add_changed_while_read", result_page.add.changed_files.length)
                      + "\n" + result_page.add.changed_files.join("\n")
                wrapMode: Text.WrapAtWordBoundaryOrAnywhere
                // Many names would push the buttons out; the accessible name keeps them all.
                maximumLineCount: 6
                elide: Text.ElideRight
                color: Theme.dark ? "#FFD37A" : "#8A5300"
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
    }
    RowLayout {
        Layout.alignment: Qt.AlignRight
        spacing: 8
        DialogButton {
            id: first_button
            objectName: result_page.success ? "open_folder_button" : "back_button"
            Accessible.description: result_page.reason
            Layout.minimumWidth: Math.max(32, implicitWidth)
            Layout.minimumHeight: Math.max(32, implicitHeight)
            text: Texts.text(Texts.language, result_page.success ? "open_folder" : "back")
            onClicked: result_page.success ? result_page.add.open_folder_requested()
                                           : result_page.add.cancel_or_back_requested()
        }
        DialogButton {
            id: close_button
            objectName: "close_button"
            Layout.minimumWidth: Math.max(32, implicitWidth)
            Layout.minimumHeight: Math.max(32, implicitHeight)
            highlighted: true
            Accessible.description: result_page.reason
            text: Texts.text(Texts.language, "close")
            onClicked: result_page.add.close_requested()
        }
    }
}
