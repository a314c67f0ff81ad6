import QtQuick
import QtQuick.Controls
import Vantrel

// The Info column beside the archive listing: the space bar in a vertical
// scroll area 260 wide and at least 50 high, with a fade at the bottom while
// more of it lies below. Content taller than the area (Thai at 800x600) takes
// the keyboard too: Tab reaches it, and the arrows, Page Up and Page Down,
// Home and End scroll it.
Item {
    id: block
    objectName: "disk_space_block"
    required property QtObject root
    readonly property int phase: root.state.status.phase
    implicitWidth: 260
    implicitHeight: 50

    Flickable {
        id: view
        objectName: "disk_space_view"
        width: 260
        height: Math.max(block.height, 50)
        contentWidth: 260
        contentHeight: bar.implicitHeight
        flickableDirection: Flickable.VerticalFlick
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        readonly property bool scrollable: contentHeight > height + 1
        readonly property real lowest: Math.max(0, contentHeight - height)
        activeFocusOnTab: scrollable
        Accessible.role: Accessible.Pane
        Accessible.name: Texts.text(Texts.language, "panel_disk_space")
        Accessible.focusable: scrollable
        // Up and Down move by a line of its text; a page leaves the line under the fade in view.
        function scroll_to(y) { contentY = Math.max(0, Math.min(lowest, y)) }
        Keys.onPressed: (event) => {
            const line = Math.ceil(Theme.body_text_size * 1.5)
            switch (event.key) {
            case Qt.Key_Up: scroll_to(contentY - line); break
            case Qt.Key_Down: scroll_to(contentY + line); break
            case Qt.Key_PageUp: scroll_to(contentY - Math.max(line, height - 36)); break
            case Qt.Key_PageDown: scroll_to(contentY + Math.max(line, height - 36)); break
            case Qt.Key_Home: scroll_to(0); break
            case Qt.Key_End: scroll_to(lowest); break
            default: return
            }
            event.accepted = true
        }
        ScrollBar.vertical: ScrollBar {
            objectName: "disk_space_scroll_bar"
            policy: view.contentHeight > view.height ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
        }

        SpaceBar {
            id: bar
            width: 260
            space: block.root.state.space_plan
            job_ended: block.phase === 6 || block.phase === 7
        }
    }
    Loader {
        objectName: "disk_space_fade"
        y: view.height - 36
        width: 260
        height: 36
        // More than a pixel below, and not scrolled to within a pixel of the end.
        active: view.contentHeight > view.height + 1 && view.contentY < view.contentHeight - view.height - 1
        visible: active
        sourceComponent: Component {
            Rectangle {
                readonly property color base: Theme.window_background
                gradient: Gradient {
                    GradientStop { position: 0.0; color: Qt.rgba(base.r, base.g, base.b, 0) }
                    GradientStop { position: 0.4; color: Qt.rgba(base.r, base.g, base.b, 0.65) }
                    GradientStop { position: 0.65; color: base }
                }
            }
        }
    }
    // Over the fade, and inside the column: the divider and the window's edge lie right beside it.
    FocusRing {
        objectName: "disk_space_focus_ring"
        anchors.fill: view
        anchors.margins: 2
        corner: 2
        shown: view.activeFocus
    }
}
