import QtQuick
import Vantrel

// One row of the folder listing: a glyph by kind, the name, size, type and
// modified cells on the header's column grid, the selection and hover
// background, and the focus bar on the listing's current row. A press
// records the gesture (Shift 2, Ctrl or Meta 1, else 0); the click reports it.
Rectangle {
    id: row
    objectName: "folder_row_" + index
    required property int index
    required property string name
    required property string size_text
    required property string ext_text
    required property string modified_text
    required property bool is_archive
    required property bool is_folder
    required property bool selected
    required property Item listing

    readonly property bool is_current: index === listing.current_row
    readonly property real name_width: Math.max(0, width - 450)
    readonly property string type_text: is_folder ? Texts.text(Texts.language, "main_kind_folder")
                                      : is_archive ? Texts.text(Texts.language, "main_kind_archive")
                                      : ext_text !== "" ? Texts.text(Texts.language, "main_kind_extension_file", [ext_text])
                                      : Texts.text(Texts.language, "main_kind_file")

    width: listing.viewport_width
    height: 30
    clip: true
    color: selected ? (listing.focused ? Theme.highlight_color : Theme.border_color)
                    : touch.containsMouse ? Theme.panel_background : "transparent"

    Rectangle {
        objectName: "focus_bar"
        visible: row.is_current && row.listing.focused
        x: 4
        y: 7
        width: 3
        height: 16
        radius: 1.5
        color: Theme.accent
    }
    Loader {
        x: 20
        y: 7
        width: 16
        height: 16
        sourceComponent: row.is_folder ? folder_glyph : row.is_archive ? archive_glyph : file_glyph
    }
    Component { id: folder_glyph; FolderIcon {} }
    Component { id: archive_glyph; ArchiveMark {} }
    Component { id: file_glyph; FileIcon {} }

    component Cell: Text {
        y: 0
        height: 30
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        maximumLineCount: 1
        color: Theme.text_color
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    Cell {
        id: name_cell
        objectName: "name_cell"
        x: 52
        width: row.name_width
        text: row.name
        color: Theme.palette_foreground
    }
    Cell {
        objectName: "size_cell"
        x: 68 + row.name_width
        width: 90
        horizontalAlignment: Text.AlignRight
        text: row.size_text
    }
    Cell {
        objectName: "type_cell"
        x: 174 + row.name_width
        width: 110
        text: row.type_text
    }
    Cell {
        objectName: "modified_cell"
        x: 300 + row.name_width
        width: 130
        text: row.modified_text
    }
    MouseArea {
        id: touch
        objectName: "row_touch"
        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        onPressed: (mouse) => {
            row.listing.pending_select_kind = (mouse.modifiers & Qt.ShiftModifier) ? 2
                : (mouse.modifiers & (Qt.ControlModifier | Qt.MetaModifier)) ? 1 : 0
        }
        onClicked: (mouse) => {
            if (mouse.button !== Qt.LeftButton) return
            row.listing.current_row = row.index
            row.listing.take_focus()
            row.listing.row_pointer_event(row.index, row.listing.pending_select_kind)
        }
        onDoubleClicked: (mouse) => {
            if (mouse.button !== Qt.LeftButton) return
            row.listing.current_row = row.index
            row.listing.row_activated(row.index)
        }
    }

    Accessible.role: Accessible.ListItem
    Accessible.name: name
    // The other columns, read after the name.
    Accessible.description: Texts.row_columns([type_text, size_text, modified_text])
    Accessible.selectable: true
    Accessible.selected: selected
    Accessible.focused: is_current && listing.focused
    Accessible.onPressAction: {
        listing.current_row = index
        listing.take_focus()
        listing.row_pointer_event(index, 0)
        listing.row_activated(index)
    }
}
