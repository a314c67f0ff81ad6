import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantrel

// The program's own file and folder chooser (an OwnChooser drives it): Up,
// Home and New folder, the location field that takes a typed path, the
// folder's listing, the file types, and Cancel with the accept button. Escape
// and closing the window cancel.
ThemedWindow {
    id: window
    objectName: "chooser_window"
    required property var chooser
    // 0 one folder, 1 one file, 2 files and folders.
    readonly property int mode: chooser.mode
    property bool naming: false
    width: 680
    height: 480
    // The listing's size, type and date columns take 450; the names keep the rest.
    minimumWidth: 640
    minimumHeight: 340
    flags: Qt.Dialog

    onClosing: window.chooser.cancel()

    function accept_text() {
        return Texts.text(Texts.language, mode === 0 ? "chooser_select_folder" : mode === 1 ? "chooser_open" : "chooser_add")
    }
    // Return in the location field: a path other than the folder shown goes
    // there; on the folder shown it presses the default, as the button would.
    function location_entered(text) {
        if (text === window.chooser.folder_text && window.chooser.can_accept) window.chooser.accept()
        else window.chooser.go_to(text)
    }
    function finish_naming() {
        if (naming_loader.item) window.chooser.make_folder(naming_loader.item.name)
    }

    Shortcut {
        sequence: "Escape"
        onActivated: window.naming ? window.naming = false : window.chooser.cancel()
    }
    Connections {
        target: window.chooser
        function onFolder_changed() {
            location_field.text = window.chooser.folder_text
            listing.current_row = -1
        }
        function onFolder_made() {
            window.naming = false
            listing.take_focus()
        }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 12
        spacing: 8

        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            DialogButton {
                objectName: "up_button"
                text: Texts.text(Texts.language, "main_up_one_folder")
                enabled: window.chooser.can_go_up
                onClicked: window.chooser.go_up()
            }
            DialogButton {
                objectName: "home_button"
                text: Texts.text(Texts.language, "chooser_home")
                onClicked: window.chooser.go_home()
            }
            Item { Layout.fillWidth: true }
            DialogButton {
                objectName: "new_folder_button"
                text: Texts.text(Texts.language, "chooser_new_folder")
                onClicked: window.naming = true
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            Text {
                objectName: "location_label"
                text: Texts.text(Texts.language, "chooser_location")
                color: Theme.palette_foreground
                Accessible.ignored: true
            }
            TextField {
                id: location_field
                objectName: "location_field"
                FieldBoundary {}
                Layout.fillWidth: true
                Layout.minimumHeight: Math.max(32, implicitHeight)
                text: window.chooser.folder_text
                selectByMouse: true
                Accessible.role: Accessible.EditableText
                Accessible.name: Texts.text(Texts.language, "chooser_location")
                // The field keeps the focus after a refused path: it says why.
                property string accessible_description: window.chooser.message
                Keys.onReturnPressed: window.location_entered(text)
                Keys.onEnterPressed: window.location_entered(text)
            }
            DialogButton {
                objectName: "go_button"
                text: Texts.text(Texts.language, "chooser_go")
                onClicked: window.chooser.go_to(location_field.text)
            }
        }

        Loader {
            id: naming_loader
            objectName: "naming_row_loader"
            Layout.fillWidth: true
            active: window.naming
            visible: active
            sourceComponent: RowLayout {
                readonly property string name: name_field.text
                spacing: 8
                Text {
                    text: Texts.text(Texts.language, "chooser_new_folder")
                    color: Theme.palette_foreground
                    Accessible.ignored: true
                }
                TextField {
                    id: name_field
                    objectName: "new_folder_name"
                    FieldBoundary {}
                    Layout.fillWidth: true
                    Layout.minimumHeight: Math.max(32, implicitHeight)
                    selectByMouse: true
                    Accessible.role: Accessible.EditableText
                    Accessible.name: Texts.text(Texts.language, "chooser_new_folder")
                    Keys.onReturnPressed: window.finish_naming()
                    Keys.onEnterPressed: window.finish_naming()
                    Component.onCompleted: {
                        text = window.chooser.free_folder_name()
                        selectAll()
                        forceActiveFocus()
                    }
                }
                DialogButton {
                    objectName: "create_folder_button"
                    text: Texts.text(Texts.language, "chooser_create")
                    highlighted: true
                    onClicked: window.finish_naming()
                }
            }
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.fillHeight: true
            color: Theme.control_background
            border.width: 1
            border.color: Theme.border_color
            radius: 4
            FolderListing {
                id: listing
                anchors.fill: parent
                anchors.margins: 1
                rows: window.chooser.rows
                Accessible.name: window.chooser.folder_text
                busy_text: window.chooser.reading ? Texts.text(Texts.language, "chooser_reading_folder") : ""
                onRow_pointer_event: (row, kind) => window.chooser.pointer_event(row, kind)
                onRow_activated: (row) => window.chooser.activate(row)
                onUp_requested: window.chooser.go_up()
            }
        }

        Loader {
            objectName: "message_loader"
            Layout.fillWidth: true
            active: window.chooser.message !== ""
            visible: active
            sourceComponent: Text {
                objectName: "message_text"
                text: window.chooser.message
                wrapMode: Text.Wrap
                color: Theme.danger_color
                // Said as it shows: the location typed was refused.
                Accessible.role: Accessible.AlertMessage
                Accessible.name: text
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            Loader {
                objectName: "filter_loader"
                active: window.chooser.filter_names.length > 0
                visible: active
                Layout.minimumWidth: active ? 200 : 0
                sourceComponent: DropDownBox {
                    id: filter_combo
                    objectName: "filter_combo"
                    ControlBoundary { focused: filter_combo.visualFocus }
                    model: window.chooser.filter_names
                    currentIndex: window.chooser.filter_index
                    onActivated: (index) => window.chooser.set_filter(index)
                    Accessible.role: Accessible.ComboBox
                    Accessible.name: Texts.text(Texts.language, "chooser_file_type")
                }
            }
            Item { Layout.fillWidth: true }
            DialogButton {
                objectName: "cancel_button"
                text: Texts.text(Texts.language, "cancel")
                onClicked: window.chooser.cancel()
            }
            DialogButton {
                objectName: "accept_button"
                text: window.accept_text()
                highlighted: true
                enabled: window.chooser.can_accept
                Accessible.description: window.chooser.message
                onClicked: window.chooser.accept()
            }
        }
    }
    Component.onCompleted: listing.take_focus()
}
