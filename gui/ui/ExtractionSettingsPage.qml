import QtQuick
import Vantrel
import QtQuick.Controls
import QtQuick.Layouts

// The Extraction tab: removing the archive, verifying first, the reserve,
// the default destination and what happens to files that already exist.
ColumnLayout {
    id: page
    objectName: "extraction_settings_page"

    required property SettingsWindowState settings_state

    spacing: 20

    ColumnLayout {
        objectName: "extraction_remove_group"
        Layout.fillWidth: true
        spacing: 6
        SettingsChoice {
            objectName: "remove_archive_choice"
            text: Texts.text(Texts.language, "remove_archive_option")
            Binding on checked {
                value: page.settings_state.remove_archive_on
            }
            onToggled: {
                page.settings_state.remove_archive_on = checked
                page.settings_state.remove_archive_switched()
            }
        }
        OptionalSettingText {
            objectName: "remove_archive_hint"
            text: Texts.text(Texts.language, page.settings_state.remove_archive_on ? "remove_archive_on_hint"
                                                                                   : "remove_archive_off_hint")
        }
    }

    ColumnLayout {
        objectName: "extraction_verify_group"
        Layout.fillWidth: true
        spacing: 6
        SettingsChoice {
            objectName: "verify_first_choice"
            text: Texts.text(Texts.language, "verify_first_option")
            Binding on checked {
                value: page.settings_state.verify_first_on
            }
            onToggled: {
                page.settings_state.verify_first_on = checked
                page.settings_state.verify_first_switched()
            }
        }
        OptionalSettingText {
            objectName: "verify_first_hint"
            text: Texts.text(Texts.language, "verify_first_hint")
        }
    }

    ColumnLayout {
        objectName: "extraction_reserve_group"
        Layout.fillWidth: true
        spacing: 6
        OptionalSettingText {
            objectName: "keep_free_label"
            style: OptionalSettingText.Style.Title
            text: Texts.text(Texts.language, "reserved_space_title")
        }
        RowLayout {
            objectName: "keep_free_row"
            Layout.fillWidth: true
            spacing: 8
            TextField {
                id: reserve_field
                objectName: "keep_free_field"
                FieldBoundary {}
                Layout.preferredWidth: 90
                Layout.minimumWidth: 90
                Layout.maximumWidth: 90
                Layout.minimumHeight: 32
                // Any text is taken; the controller judges it.
                inputMethodHints: Qt.ImhFormattedNumbersOnly
                Accessible.role: Accessible.EditableText
                Accessible.name: Texts.text(Texts.language, "reserved_space_title")
                Binding on text {
                    value: page.settings_state.keep_free_text
                }
                // textChanged, not textEdited: an assistive tool's set-value
                // sends only the former. The controller's own writes match.
                onTextChanged: {
                    if (text === page.settings_state.keep_free_text) return
                    page.settings_state.keep_free_text = text
                    page.settings_state.keep_free_edited(text)
                }
            }
            Text {
                objectName: "keep_free_unit"
                Layout.alignment: Qt.AlignVCenter
                text: page.settings_state.keep_free_valid ? Texts.text(Texts.language, "gigabytes")
                                                          : Texts.text(Texts.language, "reserve_invalid_unit")
                color: page.settings_state.keep_free_valid ? Theme.palette_foreground : Theme.danger_color
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            // Packs the field and the unit at the left.
            Item {
                Layout.fillWidth: true
            }
        }
        OptionalSettingText {
            objectName: "keep_free_hint"
            text: Texts.text(Texts.language, "reserve_hint")
        }
    }

    ColumnLayout {
        objectName: "extraction_destination_group"
        Layout.fillWidth: true
        spacing: 6
        OptionalSettingText {
            objectName: "destination_label"
            style: OptionalSettingText.Style.Title
            text: Texts.text(Texts.language, "default_destination")
        }
        SettingsCombo {
            objectName: "destination_combo"
            accessible_label: Texts.text(Texts.language, "default_destination")
            model: [Texts.text(Texts.language, "destination_next"), Texts.text(Texts.language, "destination_in_folder")]
            choice: page.settings_state.destination_choice
            onChosen: (index) => {
                page.settings_state.destination_choice = index
                page.settings_state.destination_chosen(index)
            }
        }
        Loader {
            objectName: "default_destination_slot"
            active: page.settings_state.destination_choice === 1
            visible: active
            Layout.fillWidth: true
            sourceComponent: DefaultDestinationRow {
                folder_text: page.settings_state.destination_folder_text
                onBrowse_requested: page.settings_state.choose_destination_folder_requested()
            }
        }
        OptionalSettingText {
            objectName: "destination_hint"
            text: Texts.text(Texts.language, page.settings_state.destination_choice === 1 ? "destination_folder_hint"
                                                                                          : "destination_next_hint")
        }
    }

    ColumnLayout {
        objectName: "extraction_existing_files_group"
        Layout.fillWidth: true
        spacing: 6
        OptionalSettingText {
            objectName: "existing_files_label"
            style: OptionalSettingText.Style.Title
            text: Texts.text(Texts.language, "existing_files_title")
        }
        SettingsCombo {
            objectName: "existing_files_combo"
            accessible_label: Texts.text(Texts.language, "existing_files_title")
            model: [Texts.text(Texts.language, "existing_files_ask"), Texts.text(Texts.language, "replace"),
                Texts.text(Texts.language, "skip")]
            choice: page.settings_state.existing_files_choice
            onChosen: (index) => {
                page.settings_state.existing_files_choice = index
                page.settings_state.existing_files_chosen(index)
            }
        }
        OptionalSettingText {
            objectName: "existing_files_hint"
            text: Texts.text(Texts.language, page.settings_state.existing_files_choice === 1
                                             ? "existing_files_replace_hint"
                                             : page.settings_state.existing_files_choice === 2
                                               ? "existing_files_skip_hint" : "existing_files_ask_hint")
        }
    }
}
