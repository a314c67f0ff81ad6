import QtQuick
import QtQuick.Layouts
import Vantrel

// The progress window of a task started from the file manager: a header,
// the rows of the job's phase, a flexible gap and the action bar; the
// password and replace dialogs over everything while a worker waits. It
// holds no logic: it binds `state`, shows, hides and forwards.
ThemedWindow {
    id: window
    objectName: "task_window"
    required property TaskWindowState state
    readonly property job_status_view status: state.status
    readonly property int phase: status.phase

    title: status.title
    width: 480
    minimumWidth: 420
    minimumHeight: column.implicitHeight + 2 * Theme.padding
    visible: false

    // The height follows the rows until the user sizes the window; from then
    // on his height stays, growing only where the rows need more.
    property bool height_chosen: false
    property bool fitting_height: false
    function fit_height() {
        fitting_height = true
        height = height_chosen ? Math.max(height, minimumHeight) : Math.max(270, minimumHeight)
        fitting_height = false
    }
    onMinimumHeightChanged: fit_height()
    onHeightChanged: if (!fitting_height && visible) height_chosen = true
    Component.onCompleted: {
        fit_height()
        focus_default.restart()
    }

    onClosing: (close) => { close.accepted = window.state.close_after_pause() }

    component RowLoader: Loader {
        Layout.fillWidth: true
        visible: active
    }

    // Behind an open dialog nothing takes keys: Tab stays among the
    // dialog's controls, never reaching the buttons under its backdrop.
    readonly property bool dialog_shown: state.password_prompt_shown || state.replace_prompt_shown

    // At each new phase, and once a dialog is answered, the focus goes to the
    // button Return should press, once the phase's buttons are made.
    onPhaseChanged: focus_default.restart()
    onDialog_shownChanged: if (!dialog_shown) focus_default.restart()
    // Escape closes as Close does where closing loses nothing: paused (the
    // journal keeps the progress) and on every result page.
    Shortcut {
        objectName: "task_escape"
        sequence: "Escape"
        enabled: !window.dialog_shown && window.phase >= 5
        onActivated: window.state.close_requested()
    }
    Timer {
        id: focus_default
        interval: 0
        onTriggered: if (!window.dialog_shown) task_bar.focus_default()
    }

    ColumnLayout {
        id: column
        objectName: "task_column"
        anchors.fill: parent
        anchors.margins: Theme.padding
        spacing: 12
        enabled: !window.dialog_shown

        ColumnLayout {
            objectName: "task_header"
            Layout.fillWidth: true
            spacing: 4
            Text {
                objectName: "task_title"
                Layout.fillWidth: true
                text: window.status.title
                color: Theme.palette_foreground
                font.pixelSize: Theme.body_text_size + 3
                font.weight: Font.DemiBold
                elide: Text.ElideRight
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            Text {
                objectName: "task_detail"
                Layout.fillWidth: true
                text: window.status.detail_text
                color: Theme.text_color
                elide: Text.ElideRight
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            RowLoader {
                objectName: "task_batch_line"
                active: window.status.batch_text !== ""
                sourceComponent: Text {
                    text: window.status.batch_text
                    color: Theme.text_color
                    elide: Text.ElideRight
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }
            RowLoader {
                objectName: "task_space_line"
                active: window.status.space_text !== ""
                sourceComponent: Text {
                    text: window.status.space_text
                    color: Theme.text_color
                    elide: Text.ElideRight
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }
        }

        RowLoader {
            objectName: "task_preparing_row"
            active: window.phase === 1
            sourceComponent: GaugePanel {
                text: window.status.activity_text
                fraction: window.status.activity_fraction
            }
        }
        RowLoader {
            objectName: "task_progress_row"
            active: window.phase >= 2 && window.phase <= 5
            sourceComponent: TaskProgressPart { status: window.status }
        }
        RowLoader {
            objectName: "task_space_status_row"
            active: window.phase === 8
            sourceComponent: SpaceStatusHeader { space: window.state.space_plan }
        }
        RowLoader {
            objectName: "task_reserve_note"
            active: window.phase === 8
            sourceComponent: Text {
                readonly property space_plan_view space: window.state.space_plan
                text: !window.status.can_lower_reserve
                      ? Texts.text(Texts.language, "reserve_note",
                                   [space.available_text, space.required_text, space.reserved_text])
                      : window.status.reserve_text !== ""
                        ? Texts.text(Texts.language, "reserve_note_lower",
                                     [space.required_text, space.available_text, window.status.reserve_text,
                                      space.left_after_text])
                        : Texts.text(Texts.language, "reserve_note_none",
                                     [space.required_text, space.available_text, space.left_after_text])
                color: Theme.text_color
                wrapMode: Text.WordWrap
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
        RowLoader {
            objectName: "task_message_row"
            active: window.phase !== 8
            sourceComponent: TaskMessagePart { status: window.status }
        }
        // Open folder found no file manager: where the files are, in words.
        RowLoader {
            objectName: "task_open_folder_note"
            active: window.state.open_folder_note !== ""
            sourceComponent: Text {
                text: window.state.open_folder_note
                color: Theme.text_color
                wrapMode: Text.WrapAtWordBoundaryOrAnywhere
                // Said as it shows: the files are not shown where the user looks.
                Accessible.role: Accessible.AlertMessage
                Accessible.name: text
            }
        }
        RowLoader {
            objectName: "task_explanation_row"
            active: window.phase === 8
            sourceComponent: SpaceExplanation { space: window.state.space_plan }
        }

        Item {
            objectName: "task_gap"
            Layout.fillHeight: true
        }

        TaskActionBar {
            id: task_bar
            objectName: "task_action_bar"
            Layout.alignment: Qt.AlignRight
            Layout.maximumWidth: column.width
            Layout.fillWidth: false
            Layout.fillHeight: false
            status: window.status
            standalone: true
            reserve_offer_enabled: true
            onClose_requested: window.state.close_requested()
            onPause_requested: window.state.pause_requested()
            onResume_requested: window.state.resume_requested()
            onRestore_requested: window.state.restore_requested()
            onExtract_with_reserve_requested: window.state.extract_with_reserve_requested()
            onOpen_folder_requested: window.state.open_folder_requested()
        }
    }

    Loader {
        objectName: "task_password_row"
        anchors.fill: parent
        active: window.state.password_prompt_shown
        visible: active
        enabled: !window.state.replace_prompt_shown
        sourceComponent: PasswordDialog {
            archive_name: window.state.password_archive
            was_wrong: window.state.password_was_wrong
            onSubmitted: (password) => window.state.password_entered(password)
            onCancelled: window.state.password_cancelled()
            Component.onCompleted: take_focus()
        }
    }
    Loader {
        objectName: "task_replace_row"
        anchors.fill: parent
        active: window.state.replace_prompt_shown
        visible: active
        sourceComponent: ReplaceDialog {
            question_text: window.state.replace_message
            explanation_text: window.state.replace_explanation
            next_files_text: window.state.replace_apply_label
            onAnswered: (choice, apply) => window.state.replace_chosen(choice, apply)
            onClosed: window.state.replace_cancelled()
            Component.onCompleted: take_focus()
        }
    }
}
