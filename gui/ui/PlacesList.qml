import QtQuick
import Vantrel

// The places column: a heading and one row per place, 34 apart from y 36.
// The place on show (its path equal to the shown folder, exactly) carries
// the highlight. The rows share one Tab stop (the last focused row, else the
// place on show, else the first); Up, Down, Home and End move the focus and
// Space or Enter opens the place.
Rectangle {
    id: places
    objectName: "places_list"
    property var model
    property string current_path
    signal place_clicked(int index)

    property int focus_row: -1
    readonly property int tab_row: {
        if (focus_row >= 0 && focus_row < repeater.count) return focus_row
        for (let i = 0; i < repeater.count; ++i) {
            const row = repeater.itemAt(i)
            if (row && row.on_show) return i
        }
        return 0
    }
    function focus_place(row) {
        const target = repeater.itemAt(Math.max(0, Math.min(repeater.count - 1, row)))
        if (target) target.forceActiveFocus(Qt.TabFocusReason)
    }

    Accessible.role: Accessible.List
    Accessible.name: Texts.text(Texts.language, "main_places")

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
            activeFocusOnTab: index === places.tab_row
            onActiveFocusChanged: if (activeFocus) places.focus_row = index
            Keys.onPressed: (event) => {
                switch (event.key) {
                case Qt.Key_Up: places.focus_place(index - 1); break
                case Qt.Key_Down: places.focus_place(index + 1); break
                case Qt.Key_Home: places.focus_place(0); break
                case Qt.Key_End: places.focus_place(repeater.count - 1); break
                case Qt.Key_Space:
                case Qt.Key_Return:
                case Qt.Key_Enter:
                    places.place_clicked(index)
                    break
                default:
                    event.accepted = false
                    return
                }
                event.accepted = true
            }

            FocusRing {
                shown: place.activeFocus
                anchors.margins: 1
                corner: 5
            }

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
            Accessible.focusable: true
            Accessible.selectable: true
            Accessible.selected: on_show
            Accessible.onPressAction: places.place_clicked(index)
        }
    }
}
