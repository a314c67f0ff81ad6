import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantrel

// The Add window's form: name, folder, format, compression and password, all
// two-way with the window's properties, so a re-created form shows them again.
ColumnLayout {
    id: form
    objectName: "form_page"
    property var add
    spacing: 10

    // Whenever the form is made the name field takes the focus, so a typed key
    // goes somewhere; the password field in a locked window, also when the
    // window becomes locked after the form was made.
    Component.onCompleted: {
        (add.locked ? password_field : name_field).forceActiveFocus()
        select_name()
    }
    Connections {
        target: form.add
        function onLockedChanged() { if (form.add.locked) password_field.forceActiveFocus() }
    }
    // Escape leaves, as Cancel does.
    Keys.onEscapePressed: form.add.close_requested()
    // Return in a field presses Create archive, while it can be pressed.
    function create_from_field() { if (create_button.enabled) form.add.create_requested() }
    // A box's list, while open, takes Return for its entry; a closed box leaves it to the form.
    function return_on_box(box, event) {
        if (box.popup.visible) event.accepted = false
        else create_from_field()
    }
    // The name without an archive extension typed into it is selected, so
    // typing replaces it, as a file dialog's name field does.
    function select_name() {
        const found = /\.(zip|7z|tar\.gz|tar\.zst)$/i.exec(name_field.text)
        name_field.select(0, found ? found.index : name_field.text.length)
    }

    GridLayout {
        Layout.fillWidth: true
        columns: 3
        rowSpacing: 10
        columnSpacing: 10

        AddFormLabel { id: name_label; objectName: "name_label"; text: Texts.text(Texts.language, "add_archive_name") }
        TextField {
            id: name_field
            objectName: "name_field"
            FieldBoundary {}
            Layout.columnSpan: 2
            Layout.fillWidth: true
            Layout.minimumWidth: Math.max(160, implicitWidth)
            Layout.minimumHeight: Math.max(32, implicitHeight)
            text: form.add.archive_name
            // The controller names the archive once the form is made: that name
            // is selected too, until the user has typed into the field.
            property bool typed: false
            onTextEdited: typed = true
            // textChanged, not textEdited: an assistive set-value emits only this.
            onTextChanged: {
                if (text !== form.add.archive_name) form.add.archive_name = text
                else if (!typed) form.select_name()
            }
            onAccepted: form.create_from_field()
            Accessible.role: Accessible.EditableText
            Accessible.name: name_label.text
        }

        AddFormLabel { objectName: "folder_label"; text: Texts.text(Texts.language, "add_save_in") }
        // Plain text, not a field: only Browse… changes the folder.
        Item {
            objectName: "folder_box"
            Layout.fillWidth: true
            // As high as its row, which the Browse… button decides.
            Layout.minimumHeight: 28
            Layout.preferredHeight: browse_button.Layout.minimumHeight
            Text {
                objectName: "folder_text"
                width: parent.width
                anchors.verticalCenter: parent.verticalCenter
                text: form.add.save_folder
                elide: Text.ElideRight
                color: Theme.palette_foreground
                Accessible.role: Accessible.StaticText
                Accessible.name: form.add.save_folder
                Accessible.description: Texts.text(Texts.language, "add_save_in")
            }
        }
        DialogButton {
            id: browse_button
            objectName: "browse_button"
            Layout.minimumWidth: Math.max(32, implicitWidth)
            Layout.minimumHeight: Math.max(32, implicitHeight)
            text: Texts.text(Texts.language, "browse")
            onClicked: form.add.browse_requested()
        }

        AddFormLabel { id: format_label; objectName: "format_label"; text: Texts.text(Texts.language, "add_format") }
        DropDownBox {
            id: format_combo
            objectName: "format_combo"
            ControlBoundary { focused: format_combo.visualFocus }
            Layout.columnSpan: 2
            Layout.fillWidth: true
            Layout.minimumWidth: Math.max(160, implicitWidth)
            Layout.minimumHeight: Math.max(32, implicitHeight)
            model: ["ZIP", "7z", "tar.gz", "tar.zst"]
            currentIndex: form.add.format_index
            onActivated: index => form.add.format_index = index
            Accessible.role: Accessible.ComboBox
            Accessible.name: format_label.text
            Keys.onReturnPressed: (event) => form.return_on_box(format_combo, event)
            Keys.onEnterPressed: (event) => form.return_on_box(format_combo, event)
            FocusRing { shown: format_combo.visualFocus; corner: 2 }
        }

        AddFormLabel { id: compression_label; objectName: "compression_label"; text: Texts.text(Texts.language, "add_compression") }
        DropDownBox {
            id: compression_combo
            objectName: "compression_combo"
            ControlBoundary { focused: compression_combo.visualFocus }
            // A fixed model with translated texts: replacing the model on a
            // language change would reset the chosen index.
            readonly property var names: [Texts.text(Texts.language, "add_store"), Texts.text(Texts.language, "add_fast"),
                                          Texts.text(Texts.language, "add_normal"), Texts.text(Texts.language, "add_best")]
            Layout.columnSpan: 2
            Layout.fillWidth: true
            Layout.minimumWidth: Math.max(160, implicitWidth)
            Layout.minimumHeight: Math.max(32, implicitHeight)
            model: 4
            displayText: names[currentIndex] ?? ""
            delegate: ItemDelegate {
                required property int index
                width: compression_combo.width
                text: compression_combo.names[index]
                highlighted: compression_combo.highlightedIndex === index
            }
            currentIndex: form.add.compression_index
            onActivated: index => form.add.compression_index = index
            Accessible.role: Accessible.ComboBox
            Accessible.name: compression_label.text
            Keys.onReturnPressed: (event) => form.return_on_box(compression_combo, event)
            Keys.onEnterPressed: (event) => form.return_on_box(compression_combo, event)
            FocusRing { shown: compression_combo.visualFocus; corner: 2 }
        }

        AddFormLabel { id: password_label; objectName: "password_label"; text: Texts.text(Texts.language, "add_password") }
        TextField {
            id: password_field
            objectName: "password_field"
            FieldBoundary {}
            Layout.columnSpan: 2
            Layout.fillWidth: true
            Layout.minimumWidth: Math.max(160, implicitWidth)
            Layout.minimumHeight: Math.max(32, implicitHeight)
            echoMode: TextInput.Password
            enabled: form.add.format_index < 2
            placeholderText: enabled ? "" : Texts.text(Texts.language, "add_no_password_here")
            text: form.add.password
            onTextChanged: if (text !== form.add.password) form.add.password = text
            onAccepted: form.create_from_field()
            // The program's accessible (own_accessibility_item.cpp) never tells the
            // text, and takes the name from here: Qt Quick hides a password field's.
            readonly property string accessible_label: password_label.text
            Accessible.role: Accessible.EditableText
            Accessible.passwordEdit: true
        }
    }

    RowLayout {
        Layout.alignment: Qt.AlignRight
        spacing: 8
        DialogButton {
            objectName: "cancel_button"
            Layout.minimumWidth: Math.max(32, implicitWidth)
            Layout.minimumHeight: Math.max(32, implicitHeight)
            text: Texts.text(Texts.language, "cancel")
            onClicked: form.add.close_requested()
        }
        DialogButton {
            id: create_button
            objectName: "create_button"
            Layout.minimumWidth: Math.max(32, implicitWidth)
            Layout.minimumHeight: Math.max(32, implicitHeight)
            highlighted: true
            text: Texts.text(Texts.language, "create_archive")
            // A window opened to add with a password creates only with one, and
            // only in a format that takes it.
            enabled: form.add.archive_name !== ""
                     && (!form.add.locked || (form.add.password !== "" && form.add.format_index < 2))
            onClicked: form.add.create_requested()
        }
    }
}
