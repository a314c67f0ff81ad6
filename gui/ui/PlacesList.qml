import QtQuick
import Vantrel

// The places column: a heading and one row per place, 34 apart from y 36.
// The place on show (its path equal to the shown folder, exactly) carries
// the highlight; rows take no keyboard focus.
Rectangle {
    id: places
    objectName: "places_list"
    property var model
    property string current_path
    signal place_clicked(int index)

    width: 172
    implicitHeight: 16 + 26 + 34 * repeater.count
    color: Theme.panel_background

    Item {
        objectName: "heading_box"
        x: 8
        y: 8
        width: 156
        height: 26
        Text {
            objectName: "places_heading"
            x: 10
            width: 146
            height: 26
            verticalAlignment: Text.AlignVCenter
            text: Texts.text(Texts.language, "main_places")
            color: Theme.muted_text_color
            font.pixelSize: Theme.body_text_size
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
    Repeater {
        id: repeater
        model: places.model
        delegate: Rectangle {
            id: place
            objectName: "place_" + index
            required property int index
            required property string label
            required property string path
            required property int kind
            readonly property string shown_label: kind === 0 ? Texts.text(Texts.language, "main_place_desktop")
                                                : kind === 1 ? Texts.text(Texts.language, "main_place_documents")
                                                : kind === 2 ? Texts.text(Texts.language, "main_place_downloads")
                                                : kind === 4 ? Texts.text(Texts.language, "main_place_home")
                                                : label
            readonly property bool on_show: path === places.current_path

            x: 8
            y: 36 + 34 * index
            width: 156
            height: 32
            radius: 6
            color: on_show ? Theme.highlight_color : touch.containsMouse ? Theme.border_color : "transparent"

            FolderIcon {
                x: 10
                y: 8
            }
            Text {
                objectName: "place_label"
                x: 34
                width: 114
                height: 32
                verticalAlignment: Text.AlignVCenter
                text: place.shown_label
                elide: Text.ElideRight
                color: Theme.palette_foreground
            }
            MouseArea {
                id: touch
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: places.place_clicked(place.index)
            }
            Accessible.role: Accessible.Button
            Accessible.name: shown_label
            Accessible.onPressAction: places.place_clicked(index)
        }
    }
}
