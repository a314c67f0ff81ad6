import QtQuick
import Vantrel

// The extract panel of the archive view: the extraction options while no
// job is shown, the job pane from a job's start until Back clears it. It
// reads the main window's state through `root`.
FocusScope {
    id: panel
    objectName: "extract_panel"
    required property QtObject root
    readonly property bool job_shown: root.state.status.phase !== 0
    implicitHeight: job_shown ? job_pane_loader.implicitHeight : options_loader.implicitHeight

    Loader {
        id: options_loader
        objectName: "extraction_options_loader"
        width: panel.width
        active: !panel.job_shown
        visible: active
        sourceComponent: Component {
            ExtractionOptions { root: panel.root }
        }
    }
    Loader {
        id: job_pane_loader
        objectName: "job_pane_loader"
        width: panel.width
        active: panel.job_shown
        visible: active
        sourceComponent: Component {
            JobPane { root: panel.root }
        }
    }
}
