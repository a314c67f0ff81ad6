import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantrel

// The options under the archive listing while no job is shown: where to
// extract, the reserve, verify and remove, then the explanation and the
// buttons. Its rows follow the archive's extraction state: 0 fresh, 1 partly
// extracted, 2 every entry extracted.
Item {
    id: options
    objectName: "extraction_options"
    required property QtObject root
    readonly property QtObject state: root.state
    readonly property int extraction_state: state.extraction_state
    readonly property bool any_selected: state.selected_entry_count > 0
    // Why the main action cannot run when the space plan does not fit: the
    // reserve alone in the way, or the folder too small.
    readonly property string space_reason: {
        const plan = state.space_plan
        if (extraction_state === 2 || !plan.ready || plan.sufficient || plan.override_text !== "") return ""
        return plan.reserve_room_text !== ""
               ? Texts.text(Texts.language, "panel_reserve_in_the_way", [plan.reserved_text, plan.reserve_room_text])
               : Texts.text(Texts.language, "panel_folder_too_small", [plan.shortfall_text])
    }
    implicitHeight: column.implicitHeight + 12 + 20

    // A check box that shows a state property and writes it before its callback runs.
    component LinkedCheckBox: DialogCheckBox {
        id: linked
        property bool source
        signal changed_by_user(bool on)
        checked: source
        Layout.minimumHeight: 18
        // A click or toggle breaks the binding: write the state, then follow it again.
        onToggled: {
            linked.changed_by_user(checked)
            checked = Qt.binding(() => linked.source)
        }
    }
    component BarButton: DialogButton {
        Layout.minimumWidth: 32
        Layout.minimumHeight: 32
        Layout.fillHeight: true
    }
    // A conditional button of the action bar: as tall as the bar, never below 32.
    component ButtonSlot: Loader {
        Layout.minimumWidth: 32
        Layout.minimumHeight: 32
        Layout.fillHeight: true
        visible: active
    }
    component RowLabel: Text {
        Layout.preferredWidth: 112
        Layout.minimumWidth: 112
        Layout.maximumWidth: 112
        Layout.fillHeight: true
        color: Theme.palette_foreground
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    ColumnLayout {
        id: column
        x: 20
        y: 12
        width: options.width - 40
        spacing: 8

        Loader {
            objectName: "partial_notice"
            Layout.fillWidth: true
            active: options.extraction_state === 1 || options.extraction_state === 2
            visible: active
            sourceComponent: Component {
                Text {
                    text: options.extraction_state === 2
                          ? Texts.text(Texts.language, "panel_all_extracted_notice", [options.state.destination_text])
                          : Texts.text(Texts.language, "panel_partial_notice", [options.state.destination_text])
                            + (options.state.fixed_keep_archive ? Texts.text(Texts.language, "panel_partial_notice_kept")
                                                                 : "")
                    color: Theme.palette_foreground
                    font.weight: Font.DemiBold
                    wrapMode: Text.WordWrap
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }
        }
        Loader {
            objectName: "destination_row"
            Layout.fillWidth: true
            active: options.extraction_state === 0
            visible: active
            sourceComponent: Component {
                RowLayout {
                    spacing: 8
                    RowLabel {
                        objectName: "destination_label"
                        text: Texts.text(Texts.language, "panel_extract_to")
                    }
                    PathBox {
                        objectName: "destination_box"
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        Layout.minimumWidth: 120
                        Layout.minimumHeight: implicitHeight
                        text: options.state.destination_text
                        label: Texts.text(Texts.language, "panel_extract_to")
                    }
                    BarButton {
                        objectName: "browse_button"
                        text: Texts.text(Texts.language, "browse")
                        onClicked: options.state.choose_destination_requested()
                    }
                }
            }
        }
        Loader {
            objectName: "reserve_row"
            Layout.fillWidth: true
            active: options.extraction_state === 0 || options.extraction_state === 1
            visible: active
            sourceComponent: Component {
                RowLayout {
                    spacing: 8
                    RowLabel {
                        objectName: "reserve_label"
                        text: Texts.text(Texts.language, "reserved_space_title")
                    }
                    TextField {
                        id: field
                        objectName: "reserve_field"
                        FieldBoundary {}
                        Layout.preferredWidth: 72
                        Layout.minimumWidth: 72
                        Layout.maximumWidth: 72
                        Layout.minimumHeight: 32
                        Layout.fillHeight: true
                        // No validator: "abc" or a pasted text must reach the controller, the only judge.
                        inputMethodHints: Qt.ImhFormattedNumbersOnly
                        text: options.state.reserve_gb_text
                        // Typing, pasting and an assistive tool's set-value all come here; a
                        // write by the controller arrives equal and raises nothing.
                        onTextChanged: {
                            if (text === options.state.reserve_gb_text)
                                return
                            options.state.reserve_gb_text = text
                            options.state.reserved_space_edited(text)
                        }
                        Accessible.role: Accessible.EditableText
                        Accessible.name: Texts.text(Texts.language, "reserved_space_title")
                    }
                    Text {
                        objectName: "reserve_suffix"
                        Layout.fillHeight: true
                        text: options.state.reserve_text_valid ? options.root.gigabyte_unit_text
                                                               : Texts.text(Texts.language, "reserve_invalid_unit")
                        color: options.state.reserve_text_valid ? Theme.palette_foreground : Theme.danger_color
                        verticalAlignment: Text.AlignVCenter
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                    Item {
                        Layout.fillWidth: true
                    }
                }
            }
        }
        Loader {
            objectName: "check_group"
            Layout.fillWidth: true
            active: options.extraction_state === 0
            visible: active
            sourceComponent: Component {
                RowLayout {
                    spacing: 8
                    Item {
                        Layout.preferredWidth: 112
                        Layout.minimumWidth: 112
                        Layout.maximumWidth: 112
                    }
                    ColumnLayout {
                        objectName: "check_column"
                        Layout.fillWidth: true
                        spacing: 6
                        LinkedCheckBox {
                            objectName: "verify_check_box"
                            Layout.fillWidth: true
                            text: Texts.text(Texts.language, "verify_first_option")
                            source: options.state.verify_first_checked
                            onChanged_by_user: (on) => {
                                options.state.verify_first_checked = on
                                options.state.verify_first_toggled()
                            }
                        }
                        Loader {
                            objectName: "remove_check_box_loader"
                            Layout.fillWidth: true
                            active: !options.state.keep_archive_forced
                            visible: active
                            sourceComponent: Component {
                                LinkedCheckBox {
                                    objectName: "remove_check_box"
                                    text: Texts.text(Texts.language, "remove_archive_option")
                                    source: options.state.remove_archive_checked
                                    onChanged_by_user: (on) => {
                                        options.state.remove_archive_checked = on
                                        options.state.remove_archive_toggled()
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }
        RowLayout {
            objectName: "action_bar"
            Layout.fillWidth: true
            spacing: 12

            Text {
                objectName: "keep_explanation"
                visible: options.space_reason === ""
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignVCenter
                text: {
                    if (options.extraction_state !== 0)
                        return ""
                    const plan = options.state.space_plan
                    // Removal that the plan refuses (a format that cannot give
                    // its space back, say) is explained as the plan explains it.
                    const removal_refused = plan.ready && !plan.sufficient && plan.override_text !== ""
                    const base = !options.state.keep_archive_forced && options.state.remove_archive_checked
                                 && removal_refused ? plan.override_text
                                 : Texts.text(Texts.language,
                                              options.state.keep_archive_forced ? "panel_explain_format_kept"
                                              : options.state.remove_archive_checked
                                                ? (plan.removed_at_end ? "panel_explain_removed_at_end"
                                                                       : "panel_explain_removed")
                                              : "panel_explain_kept")
                    return options.any_selected ? base + " " + options.state.selection_text : base
                }
                color: Theme.text_color
                font.pixelSize: Theme.body_text_size
                wrapMode: Text.WordWrap
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            // Said as it shows, in the explanation's place.
            Loader {
                objectName: "space_reason_slot"
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignVCenter
                active: options.space_reason !== ""
                visible: active
                sourceComponent: Component {
                    Text {
                        objectName: "space_reason"
                        text: options.space_reason
                        color: Theme.danger_color
                        font.pixelSize: Theme.body_text_size
                        wrapMode: Text.WordWrap
                        Accessible.role: Accessible.AlertMessage
                        Accessible.name: text
                    }
                }
            }
            ButtonSlot {
                objectName: "extract_selected_slot"
                active: options.extraction_state === 0 && options.any_selected
                sourceComponent: Component {
                    BarButton {
                        objectName: "extract_selected_button"
                        text: Texts.text(Texts.language, "panel_extract_selected")
                        enabled: options.state.reserve_text_valid
                        onClicked: options.state.extract_selected_requested()
                    }
                }
            }
            ButtonSlot {
                objectName: "test_slot"
                active: options.extraction_state === 0
                sourceComponent: Component {
                    BarButton {
                        objectName: "test_button"
                        text: Texts.text(Texts.language, "panel_test")
                        onClicked: options.state.test_archive_requested()
                    }
                }
            }
            ButtonSlot {
                objectName: "restore_slot"
                // Offered only where restore's own check accepts the journal.
                active: options.extraction_state === 1 && !options.state.fixed_keep_archive
                        && !options.state.restore_refused
                sourceComponent: Component {
                    BarButton {
                        objectName: "restore_button"
                        text: Texts.text(Texts.language, "restore_archive")
                        onClicked: options.state.restore_archive_requested()
                    }
                }
            }
            BarButton {
                objectName: "main_action_button"
                highlighted: true
                text: Texts.text(Texts.language,
                                 options.extraction_state === 1 ? "panel_action_resume"
                                 : options.extraction_state === 2 ? "panel_action_finish"
                                 : options.any_selected ? "panel_action_extract_all" : "panel_action_extract")
                // Finish only removes temporary files: it needs neither a plan nor a reserve.
                enabled: options.extraction_state === 2
                         || (options.state.space_plan.ready && options.state.space_plan.sufficient
                             && options.state.reserve_text_valid)
                Accessible.description: options.space_reason
                onClicked: options.state.extract_all_requested()
            }
        }
    }
}
