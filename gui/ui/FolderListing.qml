import QtQuick
import QtQuick.Layouts
import Vantrel

// The disk folder's listing: the header band, a divider, the rows (30 high,
// made on demand) or the empty note, and the area below the last row. The
// listing itself is the Tab stop and carries the keys; it changes no
// selection itself: every gesture goes out through its callbacks.
FocusScope {
    id: folder_view
    objectName: "folder_listing"
    property var rows
    property int current_row: -1
    property int pending_select_kind: 0
    // Shown in place of the empty note while the rows are on their way.
    property string busy_text: ""
    signal row_pointer_event(int row, int kind)
    signal row_activated(int row)
    signal up_requested()

    readonly property int row_count: list.count
    readonly property real viewport_width: list.width
    readonly property bool focused: activeFocus
    readonly property real empty_area_height: Math.max(0, body.height - 30 * row_count)

    implicitHeight: 81
    Layout.minimumHeight: 81
    Layout.minimumWidth: header.minimum_width
    activeFocusOnTab: true

    // The host names the list (the folder it shows).
    Accessible.role: Accessible.List

    function take_focus() { folder_view.forceActiveFocus() }
    // Makes `row` current as Up and Down do: the selection follows, from
    // the anchor with Shift, and the row scrolls into view.
    function move_to(row, modifiers) {
        folder_view.current_row = row
        folder_view.row_pointer_event(row, (modifiers & Qt.ShiftModifier) ? 2 : 0)
        list.show_row(row, 30)
    }

    ListKeys {
        id: list_keys
        model: folder_view.rows
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        ListingHeader {
            id: header
            Layout.fillWidth: true
            Layout.preferredHeight: 30
            type_width: 110
            spacing: 16
        }
        SeparatorLine {
            objectName: "header_divider"
            Layout.fillWidth: true
        }
        Item {
            id: body
            objectName: "listing_body"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.minimumHeight: 50

            ListingScroller {
                id: list
                anchors.fill: parent
                model: folder_view.rows
                delegate: FolderListingRow { listing: folder_view }
            }
            Loader {
                objectName: "busy_note_loader"
                active: list.count === 0 && folder_view.busy_text !== ""
                visible: active
                anchors.centerIn: parent
                sourceComponent: BusyRow { busy_text: folder_view.busy_text }
            }
            Loader {
                objectName: "empty_note_loader"
                active: list.count === 0 && folder_view.busy_text === ""
                visible: active
                anchors.centerIn: parent
                sourceComponent: Text {
                    objectName: "empty_note"
                    text: Texts.text(Texts.language, "main_folder_empty")
                    color: Theme.text_color
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }
            MouseArea {
                objectName: "below_rows_area"
                x: 0
                y: Math.max(0, 30 * list.count - list.contentY)
                width: body.width
                height: Math.max(0, body.height - y)
                visible: height > 0
                onClicked: {
                    folder_view.take_focus()
                    folder_view.row_pointer_event(-1, 3)
                }
            }
        }
    }

    // An empty listing shows its focus around the body.
    FocusRing {
        objectName: "empty_focus_ring"
        anchors.fill: undefined
        x: body.x + 3
        y: header.height + 4
        width: body.width - 6
        height: body.height - 6
        anchors.margins: 0
        corner: 3
        shown: folder_view.activeFocus && list.count === 0
    }

    Keys.onPressed: (event) => {
        const n = list.count
        const control = (event.modifiers & Qt.ControlModifier) !== 0
        switch (event.key) {
        case Qt.Key_Up:
        case Qt.Key_Down: {
            event.accepted = true
            if (n < 1) return
            const next = event.key === Qt.Key_Up ? Math.max(folder_view.current_row - 1, 0)
                                                 : Math.min(folder_view.current_row + 1, n - 1)
            folder_view.move_to(next, event.modifiers)
            return
        }
        case Qt.Key_Home:
        case Qt.Key_End:
        case Qt.Key_PageUp:
        case Qt.Key_PageDown: {
            event.accepted = true
            const next = list_keys.jumped_row(event.key, folder_view.current_row, n, Math.floor(list.height / 30))
            if (next >= 0) folder_view.move_to(next, event.modifiers)
            return
        }
        case Qt.Key_Return:
        case Qt.Key_Enter:
            event.accepted = true
            if (folder_view.current_row >= 0 && folder_view.current_row < n) folder_view.row_activated(folder_view.current_row)
            return
        case Qt.Key_Backspace:
            event.accepted = true
            folder_view.up_requested()
            return
        case Qt.Key_Escape:
            event.accepted = true
            folder_view.row_pointer_event(-1, 3)
            return
        case Qt.Key_Space:
            if (!control) break
            event.accepted = true
            if (folder_view.current_row >= 0) folder_view.row_pointer_event(folder_view.current_row, 1)
            return
        case Qt.Key_A:
            if (!control) break
            event.accepted = true
            folder_view.row_pointer_event(-1, 4)
            return
        }
        const typed = list_keys.typed_row(event.text, event.modifiers, folder_view.current_row)
        event.accepted = typed !== -2
        if (typed >= 0) folder_view.move_to(typed, Qt.NoModifier)
    }
}
