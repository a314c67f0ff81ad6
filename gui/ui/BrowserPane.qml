import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantrel

// The disk view shown while no archive is open: the toolbar, the path row,
// the places beside the folder listing, and the status row, with the drop
// hint over everything while files are dragged over the window. It binds
// the window's state and forwards every gesture unchanged.
FocusScope {
    id: pane
    objectName: "browser_pane"
    required property QtObject root
    readonly property MainWindowState state: root.state

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        ToolbarRow {
            id: toolbar
            objectName: "browser_toolbar"
            Layout.fillWidth: true
            Layout.preferredHeight: 66
            Layout.minimumHeight: 66
            Layout.maximumHeight: 66
            Layout.minimumWidth: 400
            Layout.leftMargin: 8
            Layout.rightMargin: 8
            spacing: 2

            ToolButton {
                objectName: "tool_add"
                text: Texts.text(Texts.language, "main_tool_add")
                icon: "M 3 3 H 15 V 15 H 3 Z M 9 6 V 12 M 6 9 H 12"
                enabled: pane.state.folder_selected_count > 0
                onClicked: pane.state.add_selected_requested(false)
            }
            ToolButton {
                objectName: "tool_add_locked"
                text: Texts.text(Texts.language, "main_tool_add_locked")
                icon: "M 5 8 V 6 A 4 4 0 0 1 13 6 V 8 M 3.5 8 H 14.5 V 15 H 3.5 Z"
                enabled: pane.state.folder_selected_count > 0
                onClicked: pane.state.add_selected_requested(true)
            }
            ToolButton {
                objectName: "tool_extract"
                text: Texts.text(Texts.language, "main_tool_extract")
                icon: "M 9 3 L 9 11 M 5.5 7.5 L 9 11 L 12.5 7.5 M 3 13 V 15 H 15 V 13"
                enabled: pane.state.folder_selected_archive_count > 0
                onClicked: pane.state.extract_selected_archives_requested()
            }
            ToolButton {
                objectName: "tool_test"
                text: Texts.text(Texts.language, "main_tool_test")
                icon: "M 3 9 L 7 13 L 15 5"
                enabled: pane.state.folder_selected_archive_count > 0
                onClicked: pane.state.test_selected_archives_requested()
            }
            ToolButton {
                objectName: "tool_view"
                text: Texts.text(Texts.language, "main_tool_view")
                icon: "M 2 4 H 7 L 9 6 H 16 V 14 H 2 Z"
                enabled: pane.state.folder_selected_archive_count === 1 && pane.state.no_job_pending
                onClicked: pane.state.open_selected_archive_requested()
            }
            Item { Layout.fillWidth: true }
            SettingsButton {
                objectName: "browser_settings_button"
                Layout.alignment: Qt.AlignVCenter
                onClicked: pane.state.settings_requested()
            }
        }
        SeparatorLine { Layout.fillWidth: true }
        RowLayout {
            objectName: "path_row"
            Layout.fillWidth: true
            Layout.preferredHeight: 44
            Layout.minimumHeight: 44
            Layout.maximumHeight: 44
            Layout.leftMargin: 8
            Layout.rightMargin: 8
            spacing: 8

            ToolButton {
                objectName: "up_button"
                implicitHeight: 32
                implicitWidth: 36
                Layout.minimumWidth: 36
                Layout.preferredWidth: 36
                Layout.preferredHeight: 32
                icon: "M 9 15 V 4 M 4.5 8 L 9 3.5 L 13.5 8"
                accessible_label: Texts.text(Texts.language, "main_up_one_folder")
                enabled: pane.state.folder_can_go_up
                onClicked: pane.state.folder_up_requested()
            }
            TextField {
                id: path_field
                objectName: "path_field"
                FieldBoundary {}
                Layout.fillWidth: true
                Layout.minimumWidth: 160
                // The row's 32 inner height, 6 above and below.
                Layout.preferredHeight: 32
                Layout.minimumHeight: 32
                text: pane.state.folder_path_edit_text
                selectByMouse: true
                onTextEdited: pane.state.folder_path_edit_text = text
                onAccepted: pane.state.path_entered(text)
                Accessible.role: Accessible.EditableText
                Accessible.name: Texts.text(Texts.language, "main_folder_field")
            }
            DialogButton {
                objectName: "open_archive_button"
                // The row's 32 inner height, 6 above and below.
                Layout.preferredHeight: 32
                Layout.minimumHeight: 32
                text: Texts.text(Texts.language, "main_open_archive_button")
                onClicked: pane.state.open_archive_requested()
            }
        }
        SeparatorLine { Layout.fillWidth: true }
        RowLayout {
            objectName: "browser_body"
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 0

            PlacesList {
                objectName: "places_list"
                Layout.preferredWidth: 172
                Layout.minimumWidth: 172
                Layout.maximumWidth: 172
                Layout.fillHeight: true
                model: pane.state.place_rows
                current_path: pane.state.folder_path_text
                onPlace_clicked: (index) => pane.state.place_chosen(index)
            }
            // Both ways: the listing's own moves (a click, a key) write the
            // state, and the controller's value (-1 for a new folder) reaches
            // the listing even after such a move.
            Binding {
                target: folder_listing
                property: "current_row"
                value: pane.state.folder_focus_row
            }
            Divider {
                objectName: "places_divider"
                Layout.preferredWidth: 1
                Layout.fillHeight: true
            }
            FolderListing {
                id: folder_listing
                Layout.fillWidth: true
                Layout.fillHeight: true
                focus: true
                rows: pane.state.folder_rows
                Accessible.name: pane.state.folder_path_text
                onCurrent_rowChanged: pane.state.folder_focus_row = current_row
                onRow_pointer_event: (row, kind) => pane.state.folder_row_pointer_event(row, kind)
                onRow_activated: (row) => pane.state.folder_row_activated(row)
                onUp_requested: pane.state.folder_up_requested()
            }
        }
        SeparatorLine { Layout.fillWidth: true }
        RowLayout {
            id: status_row
            objectName: "status_row"
            Layout.fillWidth: true
            Layout.preferredHeight: Math.max(counts.implicitHeight, option.implicitHeight) + 8
            Layout.leftMargin: 20
            Layout.rightMargin: 20
            spacing: 12

            Text {
                id: counts
                objectName: "status_counts"
                Layout.fillWidth: true
                text: pane.state.folder_selected_count > 0
                      ? Texts.text(Texts.language, "main_count_selected", [String(pane.state.folder_selected_count)])
                      : Texts.plural(Texts.language, "main_count_items", folder_listing.row_count,
                                     [String(folder_listing.row_count)])
                font.pixelSize: 12
                color: Theme.text_color
                elide: Text.ElideRight
                maximumLineCount: 1
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            Loader {
                id: option
                objectName: "context_menu_option_loader"
                active: pane.state.context_menu_option_shown
                visible: active
                sourceComponent: DialogCheckBox {
                    objectName: "context_menu_option"
                    text: pane.state.context_menu_option_text
                    checked: pane.state.context_menu_checked
                    onToggled: {
                        pane.state.context_menu_checked = checked
                        pane.state.context_menu_option_toggled()
                    }
                }
            }
        }
    }
    Loader {
        objectName: "drop_hint_loader"
        anchors.fill: parent
        active: pane.state.drop_hint_visible
        visible: active
        sourceComponent: Rectangle {
            objectName: "drop_hint"
            color: Qt.rgba(Theme.window_background.r, Theme.window_background.g, Theme.window_background.b, 0.85)
            border.width: 2
            border.color: Theme.accent
            Text {
                objectName: "drop_hint_text"
                anchors.centerIn: parent
                text: Texts.text(Texts.language, "main_drop_hint")
                font.pixelSize: 16
                font.weight: Font.DemiBold
                color: Theme.palette_foreground
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
    }
}
