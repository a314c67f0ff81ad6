import QtQuick
import QtQuick.Controls
import Vantrel

// The Info column beside the archive listing: the space bar in a vertical
// scroll area 260 wide and at least 50 high, with a fade at the bottom while
// more of it lies below.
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
}
