import QtQuick
import Vantrel
import QtQuick.Layouts

// The replace-or-skip question over a window's content: a centred card of at
// most 440 px over a backdrop that stops every press. The apply-to-next box
// exists only while further conflicts are announced. It opens with the focus
// on Replace, the default that Enter answers, and keeps the keyboard: Tab goes
// round its own controls. Answers: Replace 0, Skip 1, Keep both 2; Cancel and
// Escape answer nothing (`closed`).
Rectangle {
    id: dialog
    objectName: "replace_dialog"
    // Announced as a dialog, so an assistive tool knows the content behind is out of reach.
    Accessible.role: Accessible.Dialog
    Accessible.name: Texts.text(Texts.language, "replace_or_skip_title")

    property string question_text
    property string explanation_text
    property string next_files_text
    property bool apply_to_next: false
    signal answered(int choice, bool apply_to_next)
    signal closed()

    // The host calls it right after creating the dialog.
    function take_focus() { modal.enter() }

    readonly property real card_width: Math.min(width - 32, 440)
    readonly property real card_x: (width - card_width) / 2
    readonly property real card_y: (height - card.height) / 2

    color: Theme.overlay_color

    ModalFocus {
        id: modal
        scope: dialog
        entry: replace_button
    }

    // Takes every press so nothing reaches the window behind; wheel events pass.
    MouseArea {
        objectName: "replace_dialog_backdrop"
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
        hoverEnabled: true
        onWheel: (wheel) => { wheel.accepted = false }
        // A press beside the card gives the keys back to the dialog.
        onPressed: key_sink.forceActiveFocus()
    }

    FocusScope {
        id: scope
        objectName: "replace_dialog_focus_scope"
        anchors.fill: parent
        focus: true
        Keys.onEscapePressed: dialog.closed()
        // Reached only when no focused control took the key.
        Keys.onReturnPressed: dialog.answered(ReplaceChoice.Replace, dialog.apply_to_next)
        Keys.onEnterPressed: dialog.answered(ReplaceChoice.Replace, dialog.apply_to_next)

        // Holds the focus when no control has it, so the keys reach the scope.
        Item {
            id: key_sink
            objectName: "replace_dialog_key_sink"
            focus: true
        }

        // Blurred, 8 px down.
        CardShadow {
            objectName: "replace_dialog_shadow"
            x: dialog.card_x
            y: dialog.card_y + 8
            width: card.width
            height: card.height
        }

        Rectangle {
            id: card
            objectName: "replace_dialog_card"
            x: dialog.card_x
            y: dialog.card_y
            width: dialog.card_width
            height: content.implicitHeight + 2 * Theme.padding
            radius: Theme.corner_radius
            color: Theme.card_background
            border.width: 1
            border.color: Theme.border_color

            ColumnLayout {
                id: content
                objectName: "replace_dialog_content"
                x: Theme.padding
                y: Theme.padding
                width: card.width - 2 * Theme.padding
                spacing: 8

                Text {
                    objectName: "replace_dialog_title"
                    Layout.fillWidth: true
                    text: Texts.text(Texts.language, "replace_or_skip_title")
                    color: Theme.palette_foreground
                    font.pixelSize: 15
                    font.weight: Font.DemiBold
                    elide: Text.ElideRight
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
                Text {
                    objectName: "replace_dialog_question"
                    Layout.fillWidth: true
                    text: dialog.question_text
                    color: Theme.palette_foreground
                    wrapMode: Text.Wrap
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
                Text {
                    objectName: "replace_dialog_explanation"
                    Layout.fillWidth: true
                    text: dialog.explanation_text
                    color: Theme.text_color
                    font.pixelSize: 12
                    wrapMode: Text.Wrap
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
                Loader {
                    objectName: "replace_dialog_apply_to_next"
                    active: dialog.next_files_text !== ""
                    visible: active
                    Layout.fillWidth: true
                    Layout.minimumHeight: 18
                    sourceComponent: DialogCheckBox {
                        objectName: "replace_dialog_apply_to_next_box"
                        text: dialog.next_files_text
                        onToggled: dialog.apply_to_next = checked
                        // The box shows the flag, also after the user has ticked it.
                        Binding on checked {
                            value: dialog.apply_to_next
                        }
                    }
                }
                RowLayout {
                    objectName: "replace_dialog_buttons"
                    Layout.alignment: Qt.AlignRight
                    spacing: 8
                    DialogButton {
                        objectName: "replace_dialog_cancel"
                        Layout.fillHeight: true
                        Layout.minimumHeight: 32
                        text: Texts.text(Texts.language, "cancel")
                        onClicked: dialog.closed()
                    }
                    DialogButton {
                        objectName: "replace_dialog_keep_both"
                        Layout.fillHeight: true
                        Layout.minimumHeight: 32
                        text: Texts.text(Texts.language, "keep_both")
                        onClicked: dialog.answered(ReplaceChoice.KeepBoth, dialog.apply_to_next)
                    }
                    DialogButton {
                        objectName: "replace_dialog_skip"
                        Layout.fillHeight: true
                        Layout.minimumHeight: 32
                        text: Texts.text(Texts.language, "skip")
                        onClicked: dialog.answered(ReplaceChoice.Skip, dialog.apply_to_next)
                    }
                    DialogButton {
                        id: replace_button
                        objectName: "replace_dialog_replace"
                        Layout.fillHeight: true
                        Layout.minimumHeight: 32
                        text: Texts.text(Texts.language, "replace")
                        highlighted: true
                        onClicked: dialog.answered(ReplaceChoice.Replace, dialog.apply_to_next)
                    }
                }
            }
        }
    }
}
