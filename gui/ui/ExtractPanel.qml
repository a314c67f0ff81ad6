import QtQuick
import Vantrel

// The extract panel of the archive view: the extraction options while no
// job is shown, the job pane from a job's start until Back clears it, and
// the disk-space column in the cell the view keeps beside its listing. It
// reads the main window's state through `root`.
FocusScope {
    id: panel
    objectName: "extract_panel"
    required property QtObject root
    readonly property bool job_shown: root.state.status.phase !== 0
    // The archive view's cell for the disk-space column, found once the view is made.
    property Item disk_space_cell: null
    implicitHeight: job_shown ? job_pane_loader.implicitHeight : options_loader.implicitHeight

    function find_named(item, name) {
        if (!item)
            return null
        if (item.objectName === name)
            return item
        for (let i = 0; i < item.children.length; ++i) {
            const found = find_named(item.children[i], name)
            if (found)
                return found
        }
        return null
    }
    Component.onCompleted: {
        let view = panel.parent
        while (view && view.objectName !== "archive_view")
            view = view.parent
        disk_space_cell = find_named(view, "disk_space_cell")
    }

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
    // Made anew each time Info is turned on, so it starts unscrolled.
    Loader {
        objectName: "disk_space_block_loader"
        parent: panel.disk_space_cell
        width: parent ? parent.width : 0
        height: parent ? parent.height : 0
        active: panel.disk_space_cell !== null && panel.root.info_shown && !panel.root.state.archive_gone
        visible: active
        sourceComponent: Component {
            DiskSpaceBlock { root: panel.root }
        }
    }
}
