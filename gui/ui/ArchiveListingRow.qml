import QtQuick
import Vantrel

// One row of the archive listing: indentation by depth, the chevron, the
// folder or file glyph, the name, then Size, Type and Modified under the
// header's columns. A row never changes the selection or the tree: a click
// reports its kind, and a click on a folder's chevron asks to toggle it.
// Its accessible interface (checkable, expandable, Expand) is C++ of its own.
Item {
    id: row
    objectName: "archive_row_" + index
    required property int index
    required property string name
    required property string path
    required property string size
    required property string extension
    required property string modified
    required property int depth
    required property bool is_folder
    required property bool expanded
    required property bool is_link
    required property bool selected
    required property bool has_children
    // The listing the row belongs to: current_row, click_kind, has_focus,
    // take_focus(), row_pointer_event(row, kind), row_expand(row, mode).
    required property Item listing

    readonly property bool is_current: index === listing.current_row
    readonly property real leading_inset: depth * 16 + 20
    readonly property real name_width: Math.max(0, width - leading_inset - 410)
    readonly property string kind_text: Texts.text(Texts.language, is_folder ? "main_kind_folder"
                                                   : is_link ? "archive_kind_link" : "main_kind_file")
    readonly property string type_text: is_folder || is_link || extension === "" ? kind_text
                                        : Texts.text(Texts.language, "main_kind_extension_file", [extension])
    readonly property color primary_ink: selected ? Theme.selection_foreground : Theme.palette_foreground
    readonly property color secondary_ink: selected ? Theme.selection_foreground : Theme.text_color
    // The listing's glyph colours vanish on the selection colour.
    readonly property color chevron_ink: selected ? Theme.selection_foreground : Theme.text_color
    readonly property color file_glyph_ink: selected ? Theme.selection_foreground : Theme.muted_text_color

    // What the row's accessible interface reads.
    readonly property string accessible_path: path
    readonly property bool accessible_checked: selected
    readonly property bool accessible_expandable: has_children
    // The other columns, read after the path.
    readonly property string accessible_description: Texts.row_columns([type_text, size, modified])
    readonly property bool accessible_expanded: is_folder && expanded

    width: ListView.view ? ListView.view.width : 0
    height: 26

    function make_current() {
        listing.current_row = index
        listing.take_focus()
    }
    function accessible_default() {
        make_current()
        if (is_folder) listing.row_expand(index, 0)
    }
    function accessible_expand() {
        make_current()
        if (is_folder) listing.row_expand(index, 1)
    }

    Rectangle {
        objectName: "row_background"
        anchors.fill: parent
        color: row.selected ? Theme.selection
               : !row.is_current ? "transparent"
               : row.listing.has_focus ? (Theme.dark ? Qt.rgba(59 / 255, 139 / 255, 1, 41 / 255)
                                                     : Qt.rgba(10 / 255, 108 / 255, 1, 31 / 255))
               : Theme.border_color
    }
    Rectangle {
        objectName: "focus_marker"
        visible: row.is_current && row.listing.has_focus
        x: 4
        y: 5
        width: 3
        height: 16
        radius: 1.5
        color: row.selected ? Theme.selection_foreground : Theme.accent
    }
    OutlineGlyph {
        objectName: "row_chevron"
        x: row.leading_inset
        y: 6
        width: 14
        height: 14
        view_size: 14
        stroke_width: 1.25
        stroke_color: row.chevron_ink
        path: !row.has_children ? "" : row.expanded ? "M 3 5 L 7 9 L 11 5" : "M 5 3 L 9 7 L 5 11"
    }
    Loader {
        objectName: "row_glyph"
        x: row.leading_inset + 22
        y: 5
        width: 16
        height: 16
        sourceComponent: row.is_folder ? folder_glyph : file_glyph
    }
    Component {
        id: folder_glyph
        FolderIcon { stroke_color: row.chevron_ink }
    }
    Component {
        id: file_glyph
        FileIcon { stroke_color: row.file_glyph_ink }
    }

    component Cell: Text {
        y: 0
        height: 26
        verticalAlignment: Text.AlignVCenter
        color: row.secondary_ink
        font.pixelSize: Theme.body_text_size
        maximumLineCount: 1
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    Cell {
        objectName: "name_cell"
        x: row.leading_inset + 46
        width: row.name_width
        text: row.name
        color: row.primary_ink
        elide: Text.ElideRight
    }
    Cell {
        objectName: "size_cell"
        x: row.leading_inset + 54 + row.name_width
        width: 90
        horizontalAlignment: Text.AlignRight
        text: row.is_link ? Texts.text(Texts.language, "archive_link_size") : row.size
    }
    Cell {
        objectName: "type_cell"
        x: row.leading_inset + 152 + row.name_width
        width: 100
        text: row.type_text
        elide: Text.ElideRight
    }
    Cell {
        objectName: "modified_cell"
        x: row.leading_inset + 260 + row.name_width
        width: 130
        text: row.modified
    }
    MouseArea {
        objectName: "row_touch"
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
        onPressed: (mouse) => {
            const mods = mouse.modifiers
            row.listing.click_kind = (mods & Qt.ShiftModifier) ? 2
                                     : (mods & (Qt.ControlModifier | Qt.MetaModifier)) ? 1 : 0
        }
        onClicked: (mouse) => {
            if (mouse.button !== Qt.LeftButton) return
            row.make_current()
            row.listing.row_pointer_event(row.index, row.listing.click_kind)
        }
    }
    // The chevron opens and closes its folder and leaves the selection alone.
    MouseArea {
        objectName: "chevron_touch"
        enabled: row.has_children
        x: row.leading_inset - 4
        width: 22
        height: parent.height
        onClicked: {
            row.make_current()
            row.listing.row_expand(row.index, 0)
        }
    }

    Accessible.role: Accessible.ListItem
    Accessible.name: path
    Accessible.description: accessible_description
    Accessible.focused: is_current && listing.has_focus
}
