import QtQuick
import Vantrel
import QtQuick.Layouts

// The chosen default folder and the button that asks for another; the button
// only asks, the folder comes back through `folder_text`.
RowLayout {
    id: row
    objectName: "default_destination_row"

    property string folder_text
    signal browse_requested()

    spacing: 8

    PathField {
        objectName: "default_destination_field"
        Layout.alignment: Qt.AlignTop
        text: row.folder_text.length > 0 ? row.folder_text : Texts.text(Texts.language, "no_folder_chosen")
        accessible_label: Texts.text(Texts.language, "default_destination")
    }
    DialogButton {
        objectName: "default_destination_browse"
        Layout.alignment: Qt.AlignTop
        Layout.minimumWidth: 32
        Layout.minimumHeight: 32
        text: Texts.text(Texts.language, "browse")
        onClicked: row.browse_requested()
    }
}
