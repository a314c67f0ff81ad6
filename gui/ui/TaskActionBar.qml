import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantrel

// A job's buttons in their fixed order, each present only while its condition
// holds. `standalone` (the task window) has Close/Cancel and no Back;
// `reserve_offer_enabled` adds the lower-reserve button.
RowLayout {
    id: bar
    property job_status_view status
    property bool standalone: false
    property bool reserve_offer_enabled: false
    signal back_requested()
    signal close_requested()
    signal restore_requested()
    signal extract_with_reserve_requested()
    signal open_folder_requested()
    signal pause_requested()
    signal resume_requested()

    readonly property int phase: status.phase
    readonly property bool reserve_shown: reserve_offer_enabled && status.can_lower_reserve
    readonly property bool retry_shown: status.can_retry && phase >= 7
    // On a page where the job failed, stopped or found no room, and on one
    // with no folder to open, the default (drawn and reported so, pressed by
    // Return) is the button that changes nothing: Close, or Back in the main
    // window; Retry and the other ways are a Tab away. A finished job's
    // default is Open folder.
    readonly property bool stay_is_default: phase >= 7 || (phase === 6 && !status.has_folder)
    // Said with each button of a failed job's page: why it failed.
    readonly property string reason: phase >= 7 && !status.cancelled ? status.message : ""
    spacing: 8

    // Gives the focus to the button that Return should press: the primary one
    // shown, else the first usable one. Marked as the keyboard's, so its ring
    // shows where Return goes. False when no button can take it.
    function focus_default() {
        let first = null
        for (let i = 0; i < children.length; ++i) {
            const button = children[i].item
            if (!children[i].active || !button || !button.enabled) continue
            if (button.highlighted) {
                button.forceActiveFocus(Qt.TabFocusReason)
                return true
            }
            if (!first) first = button
        }
        if (first) first.forceActiveFocus(Qt.TabFocusReason)
        return first !== null
    }

    // The dialogs' button: room beside the label, Enter and the accessible
    // press act as a click does.
    component BarButton: DialogButton {
        Accessible.description: bar.reason
    }
    component Slot: Loader {
        visible: active
        Layout.fillHeight: true
        Layout.minimumWidth: 32
        Layout.minimumHeight: 32
        Layout.preferredWidth: item ? item.implicitWidth : 0
    }

    Slot {
        objectName: "restore_button"
        active: bar.status.can_restore
        sourceComponent: BarButton {
            text: Texts.text(Texts.language, "restore_archive")
            onClicked: bar.restore_requested()
        }
    }
    Slot {
        objectName: "back_button"
        active: !bar.standalone && (bar.phase === 5 || bar.phase === 7 || bar.phase === 8
                                    || (bar.phase === 6 && !bar.status.has_folder))
        sourceComponent: BarButton {
            text: Texts.text(Texts.language, "back")
            highlighted: bar.stay_is_default
            onClicked: bar.back_requested()
        }
    }
    Slot {
        objectName: "close_button"
        active: bar.standalone && bar.phase !== 3 && bar.phase !== 4
        sourceComponent: BarButton {
            text: Texts.text(Texts.language, bar.phase === 1 || bar.phase === 2 ? "cancel" : "close")
            highlighted: bar.stay_is_default
            onClicked: bar.close_requested()
        }
    }
    Slot {
        objectName: "pause_button"
        active: bar.phase === 3 || bar.phase === 4
        sourceComponent: BarButton {
            text: Texts.text(Texts.language, bar.phase === 4 ? "pausing" : "pause")
            enabled: bar.phase === 3
            onClicked: bar.pause_requested()
        }
    }
    Slot {
        objectName: "resume_button"
        active: bar.phase === 5
        sourceComponent: BarButton {
            text: Texts.text(Texts.language, "resume")
            highlighted: true
            onClicked: bar.resume_requested()
        }
    }
    Slot {
        objectName: "retry_button"
        active: bar.retry_shown
        sourceComponent: BarButton {
            text: Texts.text(Texts.language, bar.phase === 8 ? "check_again" : "retry")
            onClicked: bar.resume_requested()
        }
    }
    Slot {
        objectName: "reserve_button"
        active: bar.reserve_shown
        sourceComponent: BarButton {
            text: bar.status.reserve_text === ""
                  ? Texts.text(Texts.language, "extract_without_reserve")
                  : Texts.text(Texts.language, "extract_with_reserve", [bar.status.reserve_text])
            onClicked: bar.extract_with_reserve_requested()
        }
    }
    Slot {
        objectName: "open_folder_button"
        active: bar.phase === 6 && bar.status.has_folder
        sourceComponent: BarButton {
            text: Texts.text(Texts.language, "open_folder")
            highlighted: true
            onClicked: bar.open_folder_requested()
        }
    }
}
