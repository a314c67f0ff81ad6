import QtQuick
import QtQuick.Layouts
import Vantrel

// The window's job in place of the options: its title, the busy row while it
// prepares, its progress while it runs or is paused, then its message beside
// "Open another archive…" and the job's buttons.
Item {
    id: pane
    objectName: "job_pane"
    required property QtObject root
    readonly property job_status_view status: root.state.status
    readonly property int phase: status.phase
    implicitHeight: column.implicitHeight + 12 + 20

    // The button Return should press takes the focus: the action bar's
    // primary one, else its first. False when the bar shows none.
    function focus_default() { return action_bar.focus_default() }

    ColumnLayout {
        id: column
        x: 20
        y: 12
        width: pane.width - 40
        spacing: 10

        Text {
            objectName: "job_title"
            Layout.fillWidth: true
            text: pane.status.title
            color: Theme.palette_foreground
            font.weight: Font.DemiBold
            elide: Text.ElideRight
            maximumLineCount: 1
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        // Where the files went, as the task window's detail line says it.
        Loader {
            objectName: "job_destination"
            Layout.fillWidth: true
            active: pane.phase === 6 && pane.status.has_folder && pane.status.detail_text !== ""
            visible: active
            sourceComponent: Component {
                Text {
                    text: pane.status.detail_text
                    color: Theme.text_color
                    elide: Text.ElideMiddle
                    maximumLineCount: 1
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }
        }
        Loader {
            objectName: "job_busy_row"
            Layout.fillWidth: true
            active: pane.phase === 1
            visible: active
            sourceComponent: Component {
                BusyRow {
                    busy_text: pane.status.activity_text
                    fraction: pane.status.activity_fraction
                }
            }
        }
        Loader {
            objectName: "job_progress"
            Layout.fillWidth: true
            active: pane.phase >= 2 && pane.phase <= 5
            visible: active
            sourceComponent: Component {
                TaskProgressPart { status: pane.status }
            }
        }
        RowLayout {
            objectName: "job_bottom_row"
            Layout.fillWidth: true
            spacing: 12

            TaskMessagePart {
                objectName: "job_message"
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignVCenter
                status: pane.status
            }
            Loader {
                objectName: "open_another_slot"
                Layout.alignment: Qt.AlignVCenter
                Layout.minimumWidth: 32
                Layout.minimumHeight: 32
                active: pane.phase === 6 && pane.status.has_folder
                visible: active
                sourceComponent: Component {
                    DialogButton {
                        objectName: "open_another_button"
                        text: Texts.text(Texts.language, "panel_open_another_archive")
                        onClicked: pane.root.state.open_archive_requested()
                    }
                }
            }
            TaskActionBar {
                id: action_bar
                objectName: "job_action_bar"
                Layout.alignment: Qt.AlignVCenter
                // A layout fills its cell by default: beside a two-line message
                // its buttons would grow to the row's height.
                Layout.fillHeight: false
                status: pane.status
                standalone: false
                reserve_offer_enabled: false
                onBack_requested: pane.root.state.reopen_requested()
                onRestore_requested: pane.root.state.restore_archive_requested()
                onPause_requested: pane.root.state.pause_requested()
                onResume_requested: pane.root.state.restart_job_requested()
                onOpen_folder_requested: pane.root.state.open_output_folder_requested()
            }
        }
    }
}
