import QtQuick
import Vantrel

// The archive listing: the header, then the rows (26 high, made only for
// what is in view) or a centred note while there are none. It holds the
// keyboard row and the keys: Up and Down move it, Space toggles its
// selection, Escape clears it, Left and Right walk the tree. It never changes
// the selection or the tree itself; it reports to its owner.
FocusScope {
    id: owner
    objectName: "archive_listing"
    property var rows: null
    property string empty_text
    // Kept across model changes: it is a number, not a row.
    property int current_row: 0
    property int click_kind: 0
    readonly property bool has_focus: activeFocus
    readonly property int row_count: scroller.count
    // The narrowest listing that keeps every column whole: the header's, and
    // a top-level row's (its fixed 430 and a name of at least "…").
    readonly property real minimum_width: Math.max(header.minimum_width, 430 + ellipsis.advanceWidth)
    // Left or Right on a row: the row to make current (the owner's answer).
    property var row_tree_key: function(row, right) { return 0 }
    signal row_pointer_event(int row, int kind)
    signal row_expand(int row, int mode)

    readonly property real body_height: Math.max(50, height - 31)

    function take_focus() { forceActiveFocus() }

    activeFocusOnTab: true
    // The host names the list (the archive it shows).
    Accessible.role: Accessible.Tree
    function show_current() { scroller.show_row(current_row, 26) }

    ListKeys {
        id: list_keys
        model: owner.rows
    }

    Component.onCompleted: forceActiveFocus()

    TextMetrics {
        id: ellipsis
        font.pixelSize: Theme.body_text_size
        text: "\u2026"
    }
    ListingHeader {
        id: header
        objectName: "archive_listing_header"
        width: owner.width
        type_width: 100
        spacing: 8
    }
    SeparatorLine {
        y: 30
        width: owner.width
    }
    ListingScroller {
        id: scroller
        objectName: "archive_listing_scroller"
        y: 31
        width: owner.width
        height: owner.body_height
        model: owner.rows
        // A pooled row stays in the accessibility tree under its old path.
        reuseItems: false
        delegate: ArchiveListingRow { listing: owner }
    }
    Loader {
        objectName: "empty_note_loader"
        active: scroller.count === 0
        visible: active
        x: (owner.width - width) / 2
        y: 31 + (owner.body_height - height) / 2
        sourceComponent: Text {
            objectName: "empty_note"
            text: owner.empty_text
            color: Theme.text_color
            font.pixelSize: Theme.body_text_size
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }

    // An empty listing shows its focus around the body.
    FocusRing {
        objectName: "empty_focus_ring"
        anchors.fill: undefined
        anchors.margins: 0
        x: 3
        y: 34
        width: owner.width - 6
        height: owner.body_height - 6
        corner: 3
        shown: owner.activeFocus && scroller.count === 0
    }

    Keys.onPressed: (event) => {
        const count = scroller.count
        const valid = current_row >= 0 && current_row < count
        switch (event.key) {
        case Qt.Key_Up:
            current_row = Math.max(current_row - 1, 0)
            show_current()
            break
        case Qt.Key_Down:
            if (count > 0) {
                current_row = Math.min(current_row + 1, count - 1)
                show_current()
            }
            break
        case Qt.Key_Space:
            if (valid) row_pointer_event(current_row, 1)
            break
        case Qt.Key_Escape:
            row_pointer_event(current_row, 3)
            break
        case Qt.Key_Left:
        case Qt.Key_Right:
            if (valid) {
                current_row = row_tree_key(current_row, event.key === Qt.Key_Right)
                show_current()
            }
            break
        case Qt.Key_Home:
        case Qt.Key_End:
        case Qt.Key_PageUp:
        case Qt.Key_PageDown: {
            const next = list_keys.jumped_row(event.key, current_row, count, Math.floor(scroller.height / 26))
            if (next >= 0) {
                current_row = next
                show_current()
            }
            break
        }
        default: {
            const typed = list_keys.typed_row(event.text, event.modifiers, valid ? current_row : -1)
            event.accepted = typed !== -2
            if (typed >= 0) {
                current_row = typed
                show_current()
            }
            return
        }
        }
        event.accepted = true
    }
}
