import QtQuick
import Vantrel
import QtQuick.Layouts

// The General tab: language, appearance, what follows an extraction, and
// whether the progress window closes when it completes.
ColumnLayout {
    id: page
    objectName: "general_settings_page"

    required property SettingsWindowState settings_state

    spacing: 20

    ColumnLayout {
        objectName: "general_language_group"
        Layout.fillWidth: true
        spacing: 6
        OptionalSettingText {
            objectName: "language_label"
            style: OptionalSettingText.Style.Title
            text: Texts.text(Texts.language, "language_title")
        }
        SettingsCombo {
            objectName: "language_combo"
            accessible_label: Texts.text(Texts.language, "language_title")
            model: page.settings_state.language_names
            choice: page.settings_state.language_choice
            onChosen: (index) => {
                page.settings_state.language_choice = index
                page.settings_state.language_chosen(index)
            }
        }
    }

    ColumnLayout {
        objectName: "general_appearance_group"
        Layout.fillWidth: true
        spacing: 6
        OptionalSettingText {
            objectName: "appearance_label"
            style: OptionalSettingText.Style.Title
            text: Texts.text(Texts.language, "appearance_title")
        }
        SettingsCombo {
            objectName: "appearance_combo"
            accessible_label: Texts.text(Texts.language, "appearance_title")
            model: [Texts.text(Texts.language, "appearance_system"), Texts.text(Texts.language, "appearance_light"),
                Texts.text(Texts.language, "appearance_dark")]
            choice: page.settings_state.appearance_choice
            onChosen: (index) => {
                page.settings_state.appearance_choice = index
                page.settings_state.appearance_chosen(index)
            }
        }
        // Says what the chosen look does.
        OptionalSettingText {
            objectName: "appearance_hint"
            text: Texts.text(Texts.language, ["appearance_hint", "appearance_light_hint",
                                              "appearance_dark_hint"][page.settings_state.appearance_choice] ?? "appearance_hint")
        }
    }

    ColumnLayout {
        objectName: "general_after_extracting_group"
        Layout.fillWidth: true
        spacing: 6
        OptionalSettingText {
            objectName: "after_extracting_label"
            style: OptionalSettingText.Style.Title
            text: Texts.text(Texts.language, "after_extracting_title")
        }
        SettingsCombo {
            objectName: "after_extracting_combo"
            accessible_label: Texts.text(Texts.language, "after_extracting_title")
            model: [Texts.text(Texts.language, "after_extracting_nothing"),
                Texts.text(Texts.language, "after_extracting_open")]
            choice: page.settings_state.after_extracting_choice
            onChosen: (index) => {
                page.settings_state.after_extracting_choice = index
                page.settings_state.after_extracting_chosen(index)
            }
        }
        OptionalSettingText {
            objectName: "after_extracting_hint"
            text: Texts.text(Texts.language, page.settings_state.after_extracting_choice === 1
                                             ? "after_extracting_open_hint" : "after_extracting_nothing_hint")
        }
    }

    ColumnLayout {
        objectName: "general_close_when_done_group"
        Layout.fillWidth: true
        spacing: 6
        SettingsChoice {
            objectName: "close_when_done_choice"
            text: Texts.text(Texts.language, "close_when_done_option")
            Binding on checked {
                value: page.settings_state.close_when_done_on
            }
            onToggled: {
                page.settings_state.close_when_done_on = checked
                page.settings_state.close_when_done_switched()
            }
        }
        OptionalSettingText {
            objectName: "close_when_done_hint"
            text: Texts.text(Texts.language, "close_when_done_hint")
        }
    }
}
