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
    readonly property int phase: root.state.status.phase

    // The keyboard focus follows the swaps: when a job starts, pauses or ends,
    // and once a dialog over the window is answered, to the job pane's button
    // that Return should press (its primary one, else its first); to the first
    // usable part whenever the focused one went or can no longer be used; else
    // it stays where it is. Never from under an open dialog.
    function first_focusable(item) {
        for (let i = 0; i < item.children.length; ++i) {
            const child = item.children[i]
            if (!child.visible || !child.enabled) continue
            if (child.activeFocusOnTab) return child
            const found = first_focusable(child)
            if (found) return found
        }
        return null
    }
    function focus_lost() {
        const now = Window.activeFocusItem
        return !now || !now.visible || !now.enabled || !now.activeFocusOnTab
    }
    function settle_focus(always) {
        if (root.dialog_shown || (!always && !focus_lost())) return
        const shown = job_shown ? job_pane_loader.item : options_loader.item
        if (job_shown && shown && shown.focus_default()) return
        if (!job_shown && shown && give_back_focus(shown)) return
        const target = shown ? first_focusable(shown) : null
        if (target) target.forceActiveFocus(Qt.OtherFocusReason)
        else if (shown && focus_lost()) shown.forceActiveFocus(Qt.OtherFocusReason)
    }
    // Asked once for all the changes of one pass, once the loaders have swapped.
    property bool focus_always: false
    function ask_focus(always) {
        focus_always = focus_always || always
        Qt.callLater(panel.run_focus)
    }
    function run_focus() {
        const always = focus_always
        focus_always = false
        settle_focus(always)
    }
    onPhaseChanged: ask_focus(phase >= 5)

    // The options' button that had the focus last, the one that started the
    // job: it has the focus again when the options come back after Back.
    property string opener_name: ""
    function inside(item, ancestor) {
        for (let at = item; at; at = at.parent)
            if (at === ancestor) return true
        return false
    }
    Connections {
        target: panel.Window.window
        function onActiveFocusItemChanged() {
            const now = panel.Window.activeFocusItem
            if (!panel.job_shown && now && now.objectName !== "" && typeof now.clicked === "function"
                && options_loader.item && panel.inside(now, options_loader.item))
                panel.opener_name = now.objectName
        }
    }
    function give_back_focus(options) {
        const opener = opener_name === "" ? null : find_named(options, opener_name)
        opener_name = ""
        if (!opener || !opener.visible || !opener.enabled || !opener.activeFocusOnTab) return false
        opener.forceActiveFocus(Qt.TabFocusReason)
        return true
    }
    Connections {
        target: panel.root
        function onDialog_shownChanged() { if (!panel.root.dialog_shown) panel.ask_focus(panel.job_shown) }
    }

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
        onLoaded: panel.ask_focus(false)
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
        onLoaded: panel.ask_focus(true)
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
