import QtQuick
import QtQuick.Layouts
import Vantrel

// The view of an open archive, top to bottom: the toolbar, the heading with
// the archive's path and summary, the listing (with the Info column beside
// it), the status row, and the extract panel. Bindings only: every action is
// a callback of the main window's state.
FocusScope {
    id: view
    objectName: "archive_view"
    required property QtObject root
    readonly property QtObject state: root.state
    readonly property int phase: state.status.phase
    readonly property int extraction_state: state.extraction_state
    // Once an extraction removed the archive, nothing of it is offered: no
    // rows, figures or disk-space column, only the job's outcome below.
    readonly property bool archive_gone: state.archive_gone
    readonly property bool info_shown: root.info_shown && !archive_gone
    readonly property real info_column_width: 261
    // The listing keeps its columns whole beside the Info column: the window
    // may not be made narrower than this.
    readonly property real minimum_width:
        Math.ceil(Math.max(330, listing.minimum_width + (info_shown ? info_column_width : 0)))

    readonly property string main_action_text: Texts.text(Texts.language,
        extraction_state === 1 ? "archive_resume_extraction"
        : extraction_state === 2 ? "archive_finish"
        : state.selected_entry_count > 0 ? "archive_extract_all" : "archive_extract")
    // A finished test or extracted selection left the archive as it was.
    readonly property bool archive_actions_free: phase === 0 || state.archive_free_after_job
    readonly property bool main_action_enabled: archive_actions_free
        && (extraction_state === 2
            || (state.space_plan.ready && state.space_plan.sufficient && state.reserve_text_valid))
    // A removed archive is no longer named: the heading shows where its files went.
    readonly property string heading_text: archive_gone && state.output_folder_text !== "" ? state.output_folder_text
                                           : state.archive_location_text !== "" ? state.archive_location_text
                                           : state.archive_path_text
    readonly property int row_count: listing.row_count
    readonly property string first_status_text: archive_gone ? ""
                                                : state.selected_entry_count > 0 ? state.selection_text
                                                : row_count > 0 ? state.archive_summary_text : ""
    // An extraction that stopped on a failure wrote on the disk since the plan
    // measured it: the plan's figure is no longer what the disk has.
    readonly property bool figures_stale: phase === 7 && !state.status.is_test && !state.status.cancelled
    readonly property string available_status_text:
        !archive_gone && !figures_stale && state.space_plan.ready && state.space_plan.available_text !== ""
        ? Texts.text(Texts.language, "archive_available") + ": " + state.space_plan.available_text : ""
    readonly property color available_status_color:
        state.space_plan.ready && !state.space_plan.sufficient ? Theme.danger_color : Theme.text_color

    implicitWidth: 330

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Item {
            objectName: "archive_toolbar"
            Layout.fillWidth: true
            Layout.preferredHeight: 66
            Layout.minimumHeight: 66
            Layout.maximumHeight: 66
            ToolbarRow {
                anchors.fill: parent
                anchors.leftMargin: 8
                anchors.rightMargin: 8
                anchors.topMargin: 6
                anchors.bottomMargin: 6
                spacing: 2
                ToolButton {
                    objectName: "create_archive_button"
                    icon: "M 3 3 H 15 V 15 H 3 Z M 9 6 V 12 M 6 9 H 12"
                    text: Texts.text(Texts.language, "archive_create")
                    onClicked: view.state.add_files_requested()
                }
                ToolButton {
                    objectName: "main_action_button"
                    icon: "M 9 3 L 9 11 M 5.5 7.5 L 9 11 L 12.5 7.5 M 3 13 V 15 H 15 V 13"
                    text: view.main_action_text
                    enabled: view.main_action_enabled
                    onClicked: view.state.extract_all_requested()
                }
                ToolButton {
                    objectName: "test_button"
                    icon: "M 3 9 L 7 13 L 15 5"
                    text: Texts.text(Texts.language, "archive_test")
                    enabled: view.archive_actions_free && view.extraction_state === 0
                    onClicked: view.state.test_archive_requested()
                }
                ToolButton {
                    objectName: "info_button"
                    icon: "M 9 3 L 15 9 L 9 15 L 3 9 Z M 9 8 V 12 M 9 6 V 6.5"
                    text: Texts.text(Texts.language, "archive_info")
                    enabled: !view.archive_gone
                    highlighted: view.info_shown
                    checkable: true
                    checked: view.info_shown
                    onClicked: view.root.info_shown = !view.root.info_shown
                }
                Item {
                    objectName: "toolbar_spacer"
                    Layout.fillWidth: true
                }
                Item {
                    objectName: "settings_box"
                    Layout.preferredWidth: 32
                    Layout.fillHeight: true
                    SettingsButton {
                        objectName: "archive_settings_button"
                        y: 5
                        onClicked: view.state.settings_requested()
                    }
                }
            }
        }
        SeparatorLine { Layout.fillWidth: true }
        Item {
            objectName: "archive_heading"
            Layout.fillWidth: true
            Layout.preferredHeight: Math.max(path_text.implicitHeight, summary_text.implicitHeight) + 12
            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 20
                anchors.rightMargin: 20
                spacing: 10
                Text {
                    id: path_text
                    objectName: "archive_heading_path"
                    // A path too long for the row loses the middle of its folders: the
                    // archive's own name, at its end, stays whole while it fits alone.
                    readonly property string folder_part: view.heading_text.substring(0, view.heading_text.lastIndexOf("/") + 1)
                    readonly property string name_part: view.heading_text.substring(folder_part.length)
                    Layout.fillWidth: true
                    // Takes what the summary leaves; the summary keeps its width while it fits.
                    Layout.preferredWidth: 0
                    text: heading_metrics.advanceWidth <= width ? view.heading_text
                          : folder_metrics.elidedText + name_part
                    font.weight: Font.DemiBold
                    font.pixelSize: Theme.body_text_size
                    color: Theme.palette_foreground
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    verticalAlignment: Text.AlignVCenter
                    Accessible.role: Accessible.StaticText
                    Accessible.name: view.heading_text
                    TextMetrics {
                        id: heading_metrics
                        font: path_text.font
                        text: view.heading_text
                    }
                    TextMetrics {
                        id: name_metrics
                        font: path_text.font
                        text: path_text.name_part
                    }
                    TextMetrics {
                        id: folder_metrics
                        font: path_text.font
                        text: path_text.folder_part
                        elide: Text.ElideMiddle
                        elideWidth: Math.max(0, path_text.width - name_metrics.advanceWidth)
                    }
                }
                Text {
                    id: summary_text
                    objectName: "archive_heading_summary"
                    // Its own width at most, less when the row is narrower: then it elides.
                    // Whole pixels: the layout rounds a fractional width down, which
                    // would cut the last letters of a text that fits.
                    Layout.fillWidth: true
                    Layout.preferredWidth: Math.ceil(implicitWidth)
                    Layout.maximumWidth: Math.ceil(implicitWidth)
                    text: view.archive_gone ? "" : view.state.archive_summary_text
                    font.pixelSize: Theme.body_text_size
                    color: Theme.text_color
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    verticalAlignment: Text.AlignVCenter
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }
        }
        SeparatorLine { Layout.fillWidth: true }
        Item {
            id: listing_area
            objectName: "listing_area"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.minimumHeight: 50
            ArchiveListing {
                id: listing
                focus: true
                width: view.info_shown ? listing_area.width - view.info_column_width : listing_area.width
                height: listing_area.height
                rows: view.archive_gone ? null : view.state.entry_rows
                Accessible.name: view.heading_text
                empty_text: Texts.text(Texts.language,
                                       view.extraction_state === 2 || view.archive_gone ? "archive_all_extracted"
                                                                                          : "archive_empty")
                row_tree_key: (row, right) => view.state.entry_tree_key_pressed(row, right)
                onRow_pointer_event: (row, kind) => view.state.entry_row_pointer_event(row, kind)
                onRow_expand: (row, mode) => view.state.entry_row_expand_requested(row, mode)
            }
            Loader {
                objectName: "info_divider_loader"
                active: view.info_shown
                visible: active
                x: listing_area.width - view.info_column_width
                width: 1
                height: listing_area.height
                sourceComponent: Divider { objectName: "info_divider" }
            }
            // The extract panel's side fills this cell with its disk-space block.
            Item {
                objectName: "disk_space_cell"
                visible: view.info_shown
                x: listing_area.width - 260
                width: 260
                height: Math.max(50, listing_area.height)
            }
        }
        SeparatorLine { Layout.fillWidth: true }
        Item {
            objectName: "archive_status_row"
            Layout.fillWidth: true
            Layout.preferredHeight: Math.max(first_status.implicitHeight, available_status.implicitHeight) + 8
            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 20
                anchors.rightMargin: 20
                spacing: 12
                Text {
                    id: first_status
                    objectName: "archive_status_text"
                    Layout.fillWidth: true
                    Layout.alignment: Qt.AlignTop
                    text: view.first_status_text
                    font.pixelSize: 12 + Theme.text_size_offset
                    color: Theme.text_color
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
                Text {
                    id: available_status
                    objectName: "archive_available_text"
                    Layout.alignment: Qt.AlignTop
                    text: view.available_status_text
                    font.pixelSize: 12 + Theme.text_size_offset
                    color: view.available_status_color
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }
        }
        SeparatorLine { Layout.fillWidth: true }
        ExtractPanel {
            objectName: "extract_panel_cell"
            root: view.root
            Layout.fillWidth: true
            Layout.preferredHeight: implicitHeight
        }
    }
}
