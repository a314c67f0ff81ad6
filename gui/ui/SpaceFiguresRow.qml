import QtQuick
import Vantrel

// The disk-space panel once a plan has arrived: the heading, five legend
// lines, the meter and, while something needs explaining, the explanation.
// Dimmed and neutral once the job has ended.
Column {
    id: figures
    property space_plan_view space
    property bool job_ended: false
    // Not enough, with no sentence of its own to say why.
    readonly property bool plainly_short: space.override_text === "" && !space.sufficient
    spacing: 6

    SpaceStatusHeader {
        objectName: "space_header"
        width: figures.width
        space: figures.space
        job_ended: figures.job_ended
    }
    SpaceLegendRow {
        objectName: "legend_available"
        width: figures.width
        label: Texts.text(Texts.language, "panel_legend_available")
        value: figures.space.available_text
        job_ended: figures.job_ended
    }
    SpaceLegendRow {
        objectName: "legend_required_removed"
        width: figures.width
        label: Texts.text(Texts.language, "panel_legend_required_removed")
        value: figures.space.required_removed_text
        emphasised: !figures.space.archive_kept
        job_ended: figures.job_ended
    }
    SpaceLegendRow {
        objectName: "legend_required_kept"
        width: figures.width
        label: Texts.text(Texts.language, "panel_legend_required_kept")
        value: figures.space.required_kept_text
        emphasised: figures.space.archive_kept
        job_ended: figures.job_ended
    }
    SpaceLegendRow {
        objectName: "legend_reserved"
        width: figures.width
        label: Texts.text(Texts.language, "panel_legend_reserved")
        value: figures.space.reserved_text
        job_ended: figures.job_ended
    }
    SpaceLegendRow {
        objectName: "legend_available_after"
        width: figures.width
        label: Texts.text(Texts.language, "panel_legend_available_after")
        value: figures.plainly_short ? Texts.text(Texts.language, "panel_legend_not_enough")
                                     : figures.space.available_after_text
        warning: figures.plainly_short
        job_ended: figures.job_ended
    }
    Item {
        objectName: "space_meter"
        width: figures.width
        height: 6
        opacity: figures.job_ended ? 0.5 : 1.0

        MeterBar {
            anchors.fill: parent
            fraction: figures.space.fill_fraction
            warning: !figures.space.sufficient
        }
    }
    Loader {
        objectName: "space_explanation"
        width: figures.width
        active: !figures.job_ended
                && (figures.space.removing_needs_text !== "" || figures.space.reserve_room_text !== ""
                    || figures.space.keep_fits || figures.space.solid_block || figures.space.other_drive
                    || figures.space.no_release)
        visible: active
        sourceComponent: Component {
            SpaceExplanation { space: figures.space }
        }
    }
}
