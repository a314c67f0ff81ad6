import QtQuick
import Vantrel
import QtQuick.Layouts

// The Integration tab: the switch for the file manager's right-click
// entries, what they are, and the outcome of the last change.
ColumnLayout {
    id: page
    objectName: "integration_settings_page"

    required property SettingsWindowState settings_state

    spacing: 20

    ColumnLayout {
        objectName: "integration_group"
        Layout.fillWidth: true
        spacing: 6
        SettingsChoice {
            objectName: "context_menu_choice"
            text: Texts.text(Texts.language, page.settings_state.file_manager_kind === 0 ? "explorer_menu_option"
                                           : page.settings_state.file_manager_kind === 1 ? "finder_menu_option"
                                           : "file_manager_menu_option")
            Binding on checked {
                value: page.settings_state.context_menu_on
            }
            onToggled: {
                page.settings_state.context_menu_on = checked
                page.settings_state.context_menu_switched()
            }
        }
        OptionalSettingText {
            objectName: "context_menu_hint"
            text: Texts.text(Texts.language, "context_menu_hint")
        }
    }
    OptionalSettingText {
        objectName: "context_menu_message_label"
        style: OptionalSettingText.Style.Message
        text: page.settings_state.context_menu_message
        is_error: page.settings_state.context_menu_message_is_error
    }
}
