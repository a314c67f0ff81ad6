import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantrel

// Every shared part in the current language and appearance.
ThemedWindow {
    id: gallery
    title: "Vantrel parts"
    width: 800
    height: 560
    property bool dialog_shown: false
    property bool remove_on: true
    property int page: 1

    function t(key) { return Texts.text(Texts.language, key) }

    RowLayout {
        anchors.fill: parent
        spacing: 0

        Rectangle {
            Layout.fillHeight: true
            Layout.preferredWidth: 200
            color: Theme.panel_background
            Column {
                x: 12
                y: 12
                spacing: 4
                TabPart { title: gallery.t("tab_general"); selected: gallery.page === 0; onClicked: gallery.page = 0 }
                TabPart { title: gallery.t("tab_extraction"); selected: gallery.page === 1; keyboard_focus: true; onClicked: gallery.page = 1 }
                TabPart { title: gallery.t("tab_integration"); selected: gallery.page === 2; onClicked: gallery.page = 2 }
                TabPart { title: gallery.t("tab_advanced") + " " + gallery.t("tab_integration") + " " + gallery.t("tab_extraction"); selected: gallery.page === 3; onClicked: gallery.page = 3 }
            }
        }
        SeparatorLine {
            Layout.fillHeight: true
            Layout.preferredWidth: 1
        }
        ColumnLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.margins: Theme.padding
            spacing: 12

            SettingsChoice {
                text: gallery.t("close_when_done_option")
                checked: true
            }
            SettingsChoice {
                id: remove_choice
                text: gallery.t("remove_archive_option")
                onCheckedChanged: gallery.remove_on = checked
                Binding on checked { value: gallery.remove_on }
            }
            SettingsChoice {
                text: gallery.t("verify_first_option") + " " + gallery.t("file_manager_menu_option") + " " + gallery.t("close_when_done_option")
            }
            SeparatorLine { Layout.fillWidth: true }
            RowLayout {
                spacing: 8
                PathField {
                    accessible_label: gallery.t("default_destination")
                    text: gallery.t("no_folder_chosen")
                }
                Button { text: gallery.t("browse") }
            }
            RowLayout {
                spacing: 8
                PathField {
                    accessible_label: gallery.t("settings_file")
                    text: "/home/somchai/.config/Vantrel/โฟลเดอร์ที่ยาวมากสำหรับการทดสอบการตัดบรรทัด/settings.json.with-a-rather-long-name-that-has-no-spaces"
                }
                Button { text: gallery.t("settings_file") }
            }
            Item { Layout.fillHeight: true }
        }
    }

    Loader {
        anchors.fill: parent
        active: gallery.dialog_shown
        sourceComponent: ReplaceDialog {
            question_text: Texts.text(Texts.language, "file_exists_in", ["report-2026.pdf", "/home/somchai/Documents"])
            explanation_text: Texts.text(Texts.language, "replace_explanation")
            next_files_text: Texts.plural(Texts.language, "next_files_same", 3, ["3"])
        }
    }
}
