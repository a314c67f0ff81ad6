import QtQuick
import Vantrel

// The main window's disk-space panel: the heading "Disk space" above either
// the calculating row or, once the plan is ready, the figures. Packed at the
// top at its preferred height; its host scrolls it.
Column {
    id: bar
    property space_plan_view space
    property bool job_ended: false
    padding: 16
    spacing: 6

    Text {
        objectName: "space_bar_heading"
        width: bar.width - 32
        text: Texts.text(Texts.language, "panel_disk_space")
        color: Theme.text_color
        font.pixelSize: Theme.body_text_size
        font.weight: Font.DemiBold
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    Loader {
        objectName: "space_calculating_row"
        width: bar.width - 32
        active: !bar.space.ready
        visible: active
        sourceComponent: Component {
            BusyRow { busy_text: Texts.text(Texts.language, "panel_calculating") }
        }
    }
    Loader {
        objectName: "space_figures_row"
        width: bar.width - 32
        active: bar.space.ready
        visible: active
        sourceComponent: Component {
            SpaceFiguresRow {
                space: bar.space
                job_ended: bar.job_ended
            }
        }
    }
}
