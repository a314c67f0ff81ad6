import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantrel

// The password question over a window's content: a centred card of at most
// 380 px over a backdrop that stops every press. It opens with the focus in
// its field and keeps the keyboard: Tab goes round the field and the buttons.
// Enter or OK submits the field (also when empty); Escape or Cancel answers
// nothing.
Rectangle {
    id: dialog
    objectName: "password_dialog"
    // Announced as a dialog, so an assistive tool knows the content behind is out of reach.
    Accessible.role: Accessible.Dialog
    Accessible.name: Texts.text(Texts.language, "password_required")

    property string archive_name
    property bool was_wrong: false
    signal submitted(string password)
    signal cancelled()

    // The host calls it right after creating the dialog.
    function take_focus() { modal.enter() }

    readonly property real card_width: Math.min(width - 32, 380)

    color: Theme.overlay_color

    ModalFocus {
        id: modal
        scope: dialog
        entry: field
    }

    MouseArea {
        objectName: "password_dialog_backdrop"
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
        hoverEnabled: true
        onWheel: (wheel) => { wheel.accepted = false }
        onPressed: key_sink.forceActiveFocus()
    }

    FocusScope {
        id: scope
        objectName: "password_dialog_focus_scope"
        anchors.fill: parent
        focus: true
        Keys.onEscapePressed: dialog.cancelled()

        // Holds the focus when no control has it, so the keys reach the scope.
        Item {
            id: key_sink
            objectName: "password_dialog_key_sink"
            focus: true
        }

        // Blurred, 8 px down.
        CardShadow {
            objectName: "password_dialog_shadow"
            x: card.x
            y: card.y + 8
            width: card.width
            height: card.height
        }

        Rectangle {
            id: card
            objectName: "password_dialog_card"
            x: (dialog.width - width) / 2
            y: (dialog.height - height) / 2
            width: dialog.card_width
            height: content.implicitHeight + 2 * Theme.padding
            radius: Theme.corner_radius
            color: Theme.card_background
            border.width: 1
            border.color: Theme.border_color

            ColumnLayout {
                id: content
                objectName: "password_dialog_content"
                x: Theme.padding
                y: Theme.padding
                width: card.width - 2 * Theme.padding
                spacing: 10

                Text {
                    objectName: "password_dialog_title"
                    Layout.fillWidth: true
                    text: Texts.text(Texts.language, "password_required")
                    color: Theme.palette_foreground
                    font.pixelSize: 15
                    font.weight: Font.DemiBold
                    elide: Text.ElideRight
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
                Text {
                    objectName: "password_dialog_message"
                    Layout.fillWidth: true
                    text: Texts.text(Texts.language, "enter_password_for", [dialog.archive_name])
                    color: Theme.text_color
                    wrapMode: Text.Wrap
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
                PasswordField {
                    id: field
                    objectName: "password_dialog_field"
                    Layout.fillWidth: true
                    Layout.minimumHeight: 32
                    placeholderText: Texts.text(Texts.language, "password_placeholder")
                    // Read with the field when it takes the focus.
                    accessible_description: dialog.was_wrong ? Texts.text(Texts.language, "incorrect_password") : ""
                    onAccepted: dialog.submitted(text)
                }
                Loader {
                    objectName: "password_dialog_wrong"
                    Layout.fillWidth: true
                    active: dialog.was_wrong
                    visible: active
                    sourceComponent: Text {
                        text: Texts.text(Texts.language, "incorrect_password")
                        color: Theme.danger_color
                        wrapMode: Text.Wrap
                        // Spoken as it shows, not only when reached.
                        Accessible.role: Accessible.AlertMessage
                        Accessible.name: text
                    }
                }
                RowLayout {
                    objectName: "password_dialog_buttons"
                    Layout.alignment: Qt.AlignRight
                    spacing: 8
                    DialogButton {
                        objectName: "password_dialog_cancel"
                        Layout.fillHeight: true
                        Layout.minimumHeight: 32
                        text: Texts.text(Texts.language, "cancel")
                        onClicked: dialog.cancelled()
                    }
                    DialogButton {
                        objectName: "password_dialog_ok"
                        Layout.fillHeight: true
                        Layout.minimumHeight: 32
                        text: Texts.text(Texts.language, "ok")
                        highlighted: true
                        onClicked: dialog.submitted(field.text)
                    }
                }
            }
        }
    }
}
