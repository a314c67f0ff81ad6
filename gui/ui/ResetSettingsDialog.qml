import QtQuick
import Vantrel
import QtQuick.Layouts

// The confirmation before every setting returns to its default: a 400 px
// card over a backdrop that takes every press (the wheel still scrolls the
// page beneath). The focus starts on Reset, the default it draws and reports,
// and never leaves the two buttons; Return with neither focused presses Reset.
Rectangle {
    id: dialog
    objectName: "reset_dialog"
    // Announced as a dialog, so an assistive tool knows the content behind is out of reach.
    Accessible.role: Accessible.Dialog
    Accessible.name: Texts.text(Texts.language, "reset_title")

    signal cancelled()
    signal confirmed()

    readonly property real card_width: Math.min(width - 32, 400)

    // The host calls it right after creating the dialog.
    function take_focus() { modal.enter() }

    // The scope itself takes the focus, so that no button has it.
    function focus_scope() {
        cancel_button.focus = false
        reset_button.focus = false
        scope.forceActiveFocus(Qt.MouseFocusReason)
    }

    color: Theme.overlay_color

    // Tab and Shift+Tab go from one button to the other.
    ModalFocus {
        id: modal
        scope: dialog
        entry: reset_button
    }

    MouseArea {
        objectName: "reset_dialog_backdrop"
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
        hoverEnabled: true
        onPressed: dialog.focus_scope()
        onWheel: (wheel) => { wheel.accepted = false }
    }

    FocusScope {
        id: scope
        objectName: "reset_dialog_focus_scope"
        anchors.fill: parent
        focus: true
        Keys.onEscapePressed: dialog.cancelled()
        Keys.onReturnPressed: dialog.confirmed()
        Keys.onEnterPressed: dialog.confirmed()

        // Blurred, 8 px down.
        CardShadow {
            objectName: "reset_dialog_shadow"
            x: card.x
            y: card.y + 8
            width: card.width
            height: card.height
        }

        Rectangle {
            id: card
            objectName: "reset_dialog_card"
            x: (dialog.width - width) / 2
            y: (dialog.height - height) / 2
            width: dialog.card_width
            height: content.implicitHeight + 48
            radius: 10
            color: Theme.window_background
            border.width: 1
            border.color: Theme.border_color

            // A press on the card's empty area leaves no button focused.
            MouseArea {
                anchors.fill: parent
                onPressed: dialog.focus_scope()
            }

            ColumnLayout {
                id: content
                x: 24
                y: 24
                width: card.width - 48
                spacing: 10

                Text {
                    objectName: "reset_dialog_title"
                    Layout.fillWidth: true
                    text: Texts.text(Texts.language, "reset_title")
                    color: Theme.palette_foreground
                    font.pixelSize: 15
                    font.weight: Font.DemiBold
                    elide: Text.ElideRight
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
                Text {
                    objectName: "reset_dialog_explanation"
                    Layout.fillWidth: true
                    text: Texts.text(Texts.language, "reset_explanation")
                    color: Theme.text_color
                    wrapMode: Text.WordWrap
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
                Item {
                    Layout.preferredHeight: 8
                }
                RowLayout {
                    objectName: "reset_dialog_buttons"
                    Layout.alignment: Qt.AlignRight
                    spacing: 8
                    DialogButton {
                        id: cancel_button
                        objectName: "reset_dialog_cancel"
                        Layout.minimumHeight: 32
                        text: Texts.text(Texts.language, "cancel")
                        onClicked: dialog.cancelled()
                    }
                    DialogButton {
                        id: reset_button
                        objectName: "reset_dialog_reset"
                        Layout.minimumHeight: 32
                        highlighted: true
                        text: Texts.text(Texts.language, "reset_confirm")
                        onClicked: dialog.confirmed()
                    }
                }
            }
        }
    }
}
