import QtQuick
import Vantrel
import QtQuick.Controls
import QtQuick.Layouts

// The settings window: a 200 px column of tabs, a divider, and the selected
// tab's page under its heading in a vertically scrolling area; the reset
// confirmation lies over everything. Only the selected page exists. The
// values and callbacks are `window_state`'s; the tab, the keyboard-use flag
// and the confirmation's flag are the window's own.
ThemedWindow {
    id: root
    objectName: "settings_window"

    property SettingsWindowState window_state: SettingsWindowState {}
    property int current_tab: 0
    property bool focus_from_keyboard: false
    property bool reset_dialog_visible: false
    readonly property real page_area_width: page_area.width

    readonly property var tab_keys: ["tab_general", "tab_extraction", "tab_integration", "tab_advanced"]
    function tab_title(index) {
        return Texts.text(Texts.language, tab_keys[index >= 0 && index <= 2 ? index : 3])
    }

    // No wrap-around; an absent Integration tab is stepped over.
    function step_tab(step) {
        let next = current_tab + step
        if (next === 2 && !window_state.integration_available) next += step
        current_tab = Math.max(0, Math.min(3, next))
    }
    function click_tab(index) {
        focus_from_keyboard = false
        current_tab = index
        tab_list.forceActiveFocus(Qt.MouseFocusReason)
    }
    // The control that opened the confirmation has the focus again once it
    // closes; the tab list where that control went meanwhile.
    property Item reset_opener: null
    function open_reset_dialog() {
        reset_opener = activeFocusItem
        reset_dialog_visible = true
    }
    function close_reset_dialog() {
        reset_dialog_visible = false
        const opener = reset_opener
        reset_opener = null
        if (opener && opener.visible && opener.enabled)
            opener.forceActiveFocus(focus_from_keyboard ? Qt.TabFocusReason : Qt.OtherFocusReason)
        else
            tab_list.forceActiveFocus(Qt.OtherFocusReason)
    }

    title: Texts.text(Texts.language, "settings_title")
    width: 760
    height: 580
    minimumWidth: 600
    minimumHeight: 420
    visible: false

    FocusScope {
        id: frame
        objectName: "settings_frame"
        anchors.fill: parent
        focus: true
        activeFocusOnTab: false
        // Reached only by keys the focused control leaves alone.
        Keys.onEscapePressed: root.window_state.close_requested()

        TabKeyWatcher {
            scope: frame
            onTab_pressed: root.focus_from_keyboard = true
        }

        RowLayout {
            anchors.fill: parent
            spacing: 0

            FocusScope {
                id: tab_list
                objectName: "settings_tab_list"
                readonly property bool ring_shown: activeFocus && root.focus_from_keyboard
                Layout.preferredWidth: 200
                Layout.minimumWidth: 200
                Layout.maximumWidth: 200
                Layout.fillHeight: true
                focus: true
                activeFocusOnTab: true
                Accessible.role: Accessible.PageTabList
                Accessible.name: root.title
                Keys.onPressed: (event) => {
                    root.focus_from_keyboard = true
                    if (event.key === Qt.Key_Up) root.step_tab(-1)
                    else if (event.key === Qt.Key_Down) root.step_tab(1)
                    else event.accepted = false
                }

                Rectangle {
                    objectName: "settings_sidebar"
                    anchors.fill: parent
                    color: Theme.panel_background
                }
                MouseArea {
                    objectName: "settings_tab_list_area"
                    anchors.fill: parent
                    onPressed: tab_list.forceActiveFocus(Qt.MouseFocusReason)
                }
                Column {
                    x: 12
                    y: 12
                    spacing: 2
                    TabPart {
                        objectName: "settings_tab_general"
                        title: root.tab_title(0)
                        selected: root.current_tab === 0
                        keyboard_focus: tab_list.ring_shown
                        list_focused: tab_list.activeFocus
                        onClicked: root.click_tab(0)
                    }
                    TabPart {
                        objectName: "settings_tab_extraction"
                        title: root.tab_title(1)
                        selected: root.current_tab === 1
                        keyboard_focus: tab_list.ring_shown
                        list_focused: tab_list.activeFocus
                        onClicked: root.click_tab(1)
                    }
                    Loader {
                        objectName: "settings_tab_integration_slot"
                        active: root.window_state.integration_available
                        visible: active
                        sourceComponent: TabPart {
                            objectName: "settings_tab_integration"
                            title: root.tab_title(2)
                            selected: root.current_tab === 2
                            keyboard_focus: tab_list.ring_shown
                        list_focused: tab_list.activeFocus
                            onClicked: root.click_tab(2)
                        }
                    }
                    TabPart {
                        objectName: "settings_tab_advanced"
                        title: root.tab_title(3)
                        selected: root.current_tab === 3
                        keyboard_focus: tab_list.ring_shown
                        list_focused: tab_list.activeFocus
                        onClicked: root.click_tab(3)
                    }
                }
            }

            Rectangle {
                objectName: "settings_divider"
                Layout.preferredWidth: 1
                Layout.fillHeight: true
                color: Theme.divider_color
            }

            ScrollView {
                id: page_area
                objectName: "settings_page_area"
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.minimumWidth: 50
                Layout.minimumHeight: 50
                clip: true
                // The panel is the page the tab list shows: named by it.
                Accessible.name: root.tab_title(root.current_tab)
                ScrollBar.horizontal.policy: ScrollBar.AlwaysOff
                // Shown whenever the page is taller, not only while scrolling.
                ScrollBar.vertical.policy: contentHeight > height ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded
                contentWidth: availableWidth
                contentHeight: page_column.implicitHeight + 24 + 32

                ColumnLayout {
                    id: page_column
                    objectName: "settings_page_column"
                    x: 24
                    y: 24
                    width: Math.max(0, page_area.availableWidth - 48)
                    spacing: 20

                    Text {
                        objectName: "settings_heading"
                        Layout.fillWidth: true
                        text: root.tab_title(root.current_tab)
                        font.pixelSize: 18
                        font.weight: Font.DemiBold
                        color: Theme.palette_foreground
                        elide: Text.ElideRight
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                    Loader {
                        objectName: "settings_general_slot"
                        active: root.current_tab === 0
                        visible: active
                        Layout.fillWidth: true
                        sourceComponent: GeneralSettingsPage {
                            settings_state: root.window_state
                        }
                    }
                    Loader {
                        objectName: "settings_extraction_slot"
                        active: root.current_tab === 1
                        visible: active
                        Layout.fillWidth: true
                        sourceComponent: ExtractionSettingsPage {
                            settings_state: root.window_state
                        }
                    }
                    Loader {
                        objectName: "settings_integration_slot"
                        active: root.current_tab === 2 && root.window_state.integration_available
                        visible: active
                        Layout.fillWidth: true
                        sourceComponent: IntegrationSettingsPage {
                            settings_state: root.window_state
                        }
                    }
                    Loader {
                        objectName: "settings_advanced_slot"
                        active: root.current_tab === 3
                        visible: active
                        Layout.fillWidth: true
                        sourceComponent: AdvancedSettingsPage {
                            settings_state: root.window_state
                            onReset_asked: root.open_reset_dialog()
                        }
                    }
                }
            }
        }
    }

    // Outside the frame's key scope: its keys never reach the frame.
    Loader {
        id: reset_slot
        objectName: "reset_dialog_slot"
        anchors.fill: parent
        active: root.reset_dialog_visible
        visible: active
        focus: active
        sourceComponent: ResetSettingsDialog {
            onCancelled: root.close_reset_dialog()
            onConfirmed: {
                root.close_reset_dialog()
                root.window_state.reset_requested()
            }
            Component.onCompleted: take_focus()
        }
    }
}
