import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantrel

// The Add window: a one-line summary of what is added above the one page
// that `page` chooses (0 form, 1 progress, 2 success, 3 failure, else none).
// It holds no logic: the controller writes the properties and answers the
// signals; the pages show and edit the properties and emit the signals.
ThemedWindow {
    id: root
    objectName: "add_window"

    property string source_summary: ""
    property string save_folder: ""
    property string archive_name: ""
    property int format_index: 0
    property int compression_index: 2
    property string password: ""
    property bool locked: false
    property int page: 0
    property real progress: 0
    property string created_path: ""
    property var changed_files: []
    property string error_text: ""
    // Set when Open folder could not show the folder.
    property string open_folder_note: ""

    signal create_requested()
    signal browse_requested()
    signal close_requested()
    signal cancel_or_back_requested()
    signal open_folder_requested()

    title: Texts.text(Texts.language, "add_title")
    color: Theme.dark ? Qt.rgba(7 / 255, 11 / 255, 20 / 255, 1) : "#ffffff"
    width: 480
    height: 330
    minimumWidth: 440
    // Taken once from the form: a bound minimum would be sent to the window
    // system at every page change.
    Component.onCompleted: minimumHeight = window_column.implicitHeight + 2 * window_column.anchors.margins

    ColumnLayout {
        id: window_column
        anchors.fill: parent
        anchors.margins: 20
        spacing: 12

        Text {
            id: summary_line
            objectName: "summary_line"
            Layout.fillWidth: true
            text: root.source_summary
            elide: Text.ElideRight
            color: Theme.dark ? Qt.rgba(201 / 255, 210 / 255, 224 / 255, 1) : Qt.rgba(43 / 255, 52 / 255, 69 / 255, 1)
            Accessible.role: Accessible.StaticText
            Accessible.name: root.source_summary
        }

        // An absent page takes no cell and no spacing, hence visible: active.
        Loader {
            objectName: "form_slot"
            active: root.page === 0
            visible: active
            Layout.fillWidth: true
            Layout.fillHeight: true
            sourceComponent: Component { AddFormPage { add: root } }
        }
        Loader {
            objectName: "progress_slot"
            active: root.page === 1
            visible: active
            Layout.fillWidth: true
            Layout.fillHeight: true
            sourceComponent: Component { AddProgressPage { add: root } }
        }
        Loader {
            objectName: "success_slot"
            active: root.page === 2
            visible: active
            Layout.fillWidth: true
            Layout.fillHeight: true
            sourceComponent: Component { AddResultPage { add: root; success: true } }
        }
        Loader {
            objectName: "failure_slot"
            active: root.page === 3
            visible: active
            Layout.fillWidth: true
            Layout.fillHeight: true
            sourceComponent: Component { AddResultPage { add: root; success: false } }
        }
        // Keeps the summary at the top when no page exists.
        Item {
            visible: root.page < 0 || root.page > 3
            Layout.fillHeight: true
        }
    }
}
