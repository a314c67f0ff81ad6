import QtQuick
import Vantrel

// The header band of a listing: four headings on the listing's column grid
// (Size 90, Type `type_width`, Modified 130, Name the rest, 20 from each
// edge). It is passive: no sorting, no resizing. Rows lay out their cells
// with the same constants.
Rectangle {
    id: band
    objectName: "header_band"
    property real type_width: 110
    property real spacing: 16
    readonly property real padding: 20
    readonly property real fixed_width: 90 + type_width + 130 + 3 * spacing + 2 * padding
    readonly property real name_width: Math.max(name_heading.implicitWidth, width - fixed_width)
    // The narrowest listing that keeps every column whole.
    readonly property real minimum_width: name_heading.implicitWidth + fixed_width

    implicitHeight: 30
    height: 30
    color: Theme.panel_background
    clip: true

    component Heading: Text {
        y: 0
        height: 30
        verticalAlignment: Text.AlignVCenter
        color: Theme.text_color
        font.pixelSize: Theme.body_text_size
        Accessible.role: Accessible.ColumnHeader
        Accessible.name: text
    }

    Heading {
        id: name_heading
        objectName: "name_heading"
        x: band.padding
        width: band.name_width
        text: Texts.text(Texts.language, "main_column_name")
    }
    Heading {
        objectName: "size_heading"
        x: band.padding + band.name_width + band.spacing
        width: 90
        horizontalAlignment: Text.AlignRight
        text: Texts.text(Texts.language, "main_column_size")
    }
    Heading {
        objectName: "type_heading"
        x: band.padding + band.name_width + 90 + 2 * band.spacing
        width: band.type_width
        text: Texts.text(Texts.language, "main_column_type")
    }
    Heading {
        objectName: "modified_heading"
        x: band.padding + band.name_width + 90 + band.type_width + 3 * band.spacing
        width: 130
        text: Texts.text(Texts.language, "main_column_modified")
    }
}
