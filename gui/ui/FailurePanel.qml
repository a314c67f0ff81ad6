import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantrel

// An archive that could not be opened: the title, the reason and the way to
// open another one, centred in the content area; where its password was not
// given, first the way to enter it for this archive again. The reason is
// said as the panel shows and with each button. The first button is the
// default: drawn so, it takes the focus with its ring when the panel does,
// and Return presses it.
FocusScope {
    id: panel
    objectName: "failure_panel"
    required property QtObject root
    readonly property bool password_offered: root.state.open_needs_password
    readonly property string reason: root.state.open_error_text

    // The focus comes from the window's content loader, not from Tab: marked
    // as the keyboard's, so the ring shows where Return goes.
    onActiveFocusChanged: {
        if (!activeFocus) return
        const button = default_button()
        button.forceActiveFocus(Qt.TabFocusReason)
        // Already focused (the focus came back from a menu): marked all the same.
        button.focusReason = Qt.TabFocusReason
    }
    function default_button() { return password_offered && password_loader.item ? password_loader.item : open_another }
    Keys.onReturnPressed: default_button().clicked()
    Keys.onEnterPressed: default_button().clicked()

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
            // Without a reason of its own the title is all there is to say.
            Accessible.role: panel.reason === "" ? Accessible.AlertMessage : Accessible.StaticText
            Accessible.name: text
        }
        Text {
            objectName: "failure_reason"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            visible: text !== ""
            text: panel.reason
            color: Theme.text_color
            wrapMode: Text.WordWrap
            Accessible.role: Accessible.AlertMessage
            Accessible.name: text
        }
        Loader {
            id: password_loader
            objectName: "enter_password_slot"
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: item ? Math.max(32, Math.min(item.implicitWidth, panel.root.content_width - 80)) : 0
            active: panel.password_offered
            visible: active
            sourceComponent: Component {
                DialogButton {
                    objectName: "enter_password_button"
                    highlighted: true
                    Accessible.description: panel.reason
                    text: Texts.text(Texts.language, "main_enter_password_again")
                    onClicked: panel.root.state.reopen_requested()
                }
            }
        }
        DialogButton {
            id: open_another
            objectName: "open_another_button"
            Layout.alignment: Qt.AlignHCenter
            // Never wider than the area less the margins, never below 32.
            Layout.preferredWidth: Math.max(32, Math.min(implicitWidth, panel.root.content_width - 80))
            highlighted: !panel.password_offered
            Accessible.description: panel.reason
            text: Texts.text(Texts.language, "main_open_another")
            onClicked: panel.root.state.open_archive_requested()
        }
        Item { Layout.fillHeight: true }
    }
}
