import QtQuick
import QtQuick.Controls
import Vantrel

// The scrolling body of a listing: a list view exactly as wide as its area,
// so it never scrolls sideways (the header does not scroll, and a sideways
// scroll would put cells under the wrong headings), with a vertical bar.
// A row wider than the area is clipped at the right edge.
ListView {
    id: list
    objectName: "listing_scroller"
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    contentWidth: width
    flickableDirection: Flickable.VerticalFlick
    // Keys belong to the listing's own focus scope.
    keyNavigationEnabled: false
    highlightFollowsCurrentItem: false
    currentIndex: -1
    reuseItems: true

    ScrollBar.vertical: ScrollBar {
        objectName: "listing_scroll_bar"
        policy: list.contentHeight > list.height ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded
    }

    // Moves the view the least amount that shows the row whole.
    function show_row(row, row_height) {
        if (row < 0) return
        const top = row * row_height
        if (top < contentY) contentY = top
        else if (top + row_height > contentY + height) contentY = top + row_height - height
    }
}
