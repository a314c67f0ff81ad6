import QtQuick
import Vantrel
import QtQuick.Layouts

// The Advanced tab: where the settings file is, a way to show it, and the
// reset, which only asks for the window's confirmation.
ColumnLayout {
    id: page
    objectName: "advanced_settings_page"

    required property SettingsWindowState settings_state
    signal reset_asked()

    spacing: 20

    ColumnLayout {
        objectName: "advanced_settings_file_group"
        Layout.fillWidth: true
        spacing: 6
        OptionalSettingText {
            objectName: "settings_file_label"
            style: OptionalSettingText.Style.Title
            text: Texts.text(Texts.language, "settings_file")
        }
        RowLayout {
            objectName: "settings_file_row"
            Layout.fillWidth: true
            spacing: 8
            PathField {
                objectName: "settings_file_field"
                Layout.alignment: Qt.AlignTop
                Layout.minimumHeight: Math.max(32, laid_out_height)
                text: page.settings_state.settings_file_text
                accessible_label: Texts.text(Texts.language, "settings_file")
            }
            DialogButton {
                objectName: "show_settings_file_button"
                Layout.alignment: Qt.AlignTop
                Layout.minimumWidth: 32
                Layout.minimumHeight: 32
                enabled: page.settings_state.settings_file_text.length > 0
                text: Texts.text(Texts.language, page.settings_state.file_manager_kind === 0 ? "show_in_explorer"
                                               : page.settings_state.file_manager_kind === 1 ? "show_in_finder"
                                               : "show_in_file_manager")
                // It keeps the focus when the folder could not be shown: it says why.
                Accessible.description: page.settings_state.open_folder_note
                onClicked: page.settings_state.show_settings_file_requested()
            }
        }
        OptionalSettingText {
            objectName: "settings_file_hint"
            text: Texts.text(Texts.language, "settings_file_hint")
        }
        // Nothing could show the folder: why, and where the file is; made as
        // it is to be said, so a reader hears it appear.
        Loader {
            objectName: "settings_folder_note_slot"
            Layout.fillWidth: true
            active: page.settings_state.open_folder_note !== ""
            visible: active
            // A message line in the error colour, as OptionalSettingText draws one.
            sourceComponent: Text {
                objectName: "settings_folder_not_opened"
                text: page.settings_state.open_folder_note
                color: Theme.danger_color
                font.pixelSize: Theme.body_text_size
                wrapMode: Text.WrapAtWordBoundaryOrAnywhere
                Accessible.role: Accessible.AlertMessage
                Accessible.name: text
            }
        }
    }

    ColumnLayout {
        objectName: "advanced_reset_group"
        Layout.fillWidth: true
        spacing: 6
        DialogButton {
            objectName: "reset_settings_button"
            Layout.alignment: Qt.AlignLeft
            Layout.minimumWidth: 32
            Layout.minimumHeight: 32
            Layout.maximumWidth: parent.width
            text: Texts.text(Texts.language, "reset_all_settings")
            onClicked: page.reset_asked()
        }
        OptionalSettingText {
            objectName: "reset_hint"
            text: Texts.text(Texts.language, "reset_hint")
        }
    }
}
