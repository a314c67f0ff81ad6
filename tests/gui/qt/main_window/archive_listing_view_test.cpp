/*
 * Drives the ArchiveListing QML component in a small window and checks it from outside. A snippet
 * builds the rows and an outer item whose handlers write each signal or call of the listing as a
 * line of text. The tests send keys and clicks, let the window settle, then compare those lines,
 * the current row and the scroll position with what they expect. The numbers rest on rows 26 px
 * high below a 31-px header. The look tests change the one Theme shared by the whole process, so
 * they set the scheme back to 0 at their end.
 */
#include "gui/qt/support/qml_fixture.h"
#include "gui/qt/appearance/theme.h"

#include <QQuickItem>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace vantrel::testing {
namespace {

// A listing over `count` plain file rows in an area `height` high, recording
// what it reports; Return and Ctrl+A reach the item around it.
QString listing_snippet(int count, int height) {
    // %1 is the number of rows and %2 the height, although the height comes first in the text. Row
    // 3 is the only folder, so a listing of fewer than four rows has none. row_tree_key returns
    // the row it was given, which is why Left and Right leave the current row in place. The outer
    // item counts only the keys the listing did not accept, and it skips Shift and Control because
    // QTest presses these as keys of their own.
    return QStringLiteral(R"(
    Item {
        id: outer
        objectName: "outer"
        anchors.fill: parent
        property var reports: []
        property int passed_on: 0
        Keys.onPressed: (event) => { if (event.key !== Qt.Key_Shift && event.key !== Qt.Key_Control) passed_on += 1 }
        ListModel { id: rows }
        ArchiveListing {
            id: listing
            objectName: "listing"
            width: parent.width
            height: %2
            rows: rows
            empty_text: "This archive is empty."
            row_tree_key: (row, right) => { outer.reports = outer.reports.concat(["key " + row + " " + right]); return row }
            onRow_pointer_event: (row, kind) => { outer.reports = outer.reports.concat(["pointer " + row + " " + kind]) }
            onRow_expand: (row, mode) => { outer.reports = outer.reports.concat(["expand " + row + " " + mode]) }
        }
        Component.onCompleted: {
            for (let i = 0; i < %1; ++i)
                rows.append({name: "f" + i, path: "f" + i, size: "1 B", extension: "", modified: "",
                             depth: 0, is_folder: i === 3, has_children: i === 3, expanded: false, is_link: false, selected: false})
        }
    })").arg(count).arg(height);
}

// Rows 0 and 1 selected; the listing's current row is 1 or 2.
QString selected_rows_snippet() {
    // Row 1 is both selected and possibly current, row 2 current but not selected, and row 3
    // neither. The text field exists only to take the focus away from the listing.
    return QStringLiteral(R"(
    Item {
        anchors.fill: parent
        ListModel { id: rows }
        ArchiveListing {
            objectName: "listing"
            anchors.fill: parent
            rows: rows
        }
        TextField { objectName: "elsewhere"; y: 380 }
        Component.onCompleted: {
            for (let i = 0; i < 4; ++i)
                rows.append({name: "f" + i, path: "f" + i, size: "1 B", extension: "", modified: "",
                             depth: 0, is_folder: false, has_children: false, expanded: false, is_link: false, selected: i < 2})
        }
    })");
}

// Reading also clears the list, so each check sees just what happened since the one before; a
// second call in a row returns nothing.
QStringList reports(const QmlWindow& window) {
    QQuickItem* outer = window.item(QStringLiteral("outer"));
    const QStringList list = outer->property("reports").toStringList();
    outer->setProperty("reports", QStringList());
    return list;
}

QQuickItem* scroller(const QmlWindow& window) { return window.item(QStringLiteral("archive_listing_scroller")); }

TEST(ArchiveListingKeys, TableOfKeys) {
    struct Step {
        int key;
        Qt::KeyboardModifiers modifiers;
        // The row expected after the key, not before it.
        int current;
        // In "pointer row kind", Space gives kind 1, which toggles, and Escape gives kind 3, which
        // clears. An empty list means that the key must report nothing.
        QStringList reported;
    };
    struct Case {
        const char* what;
        int rows;
        // May lie beyond the rows. With 3 rows and a start of 10, Down lands on the last row, 2,
        // Up goes to 9, and Space and Right do nothing.
        int start;
        std::vector<Step> steps;
    } cases[] = {
        {"Down moves without selecting", 20, 0, {{Qt::Key_Down, Qt::NoModifier, 1, {}}}},
        {"Space twice toggles twice", 20, 2,
         {{Qt::Key_Space, Qt::NoModifier, 2, {"pointer 2 1"}}, {Qt::Key_Space, Qt::NoModifier, 2, {"pointer 2 1"}}}},
        {"Escape clears and stays", 20, 4, {{Qt::Key_Escape, Qt::NoModifier, 4, {"pointer 4 3"}}}},
        {"Left and Right ask the owner", 20, 3,
         {{Qt::Key_Right, Qt::NoModifier, 3, {"key 3 true"}}, {Qt::Key_Left, Qt::ShiftModifier, 3, {"key 3 false"}}}},
        {"empty: Up stays, Escape still clears", 0, 0,
         {{Qt::Key_Up, Qt::NoModifier, 0, {}}, {Qt::Key_Escape, Qt::NoModifier, 0, {"pointer 0 3"}},
          {Qt::Key_Space, Qt::NoModifier, 0, {}}}},
        {"beyond the rows", 3, 10,
         {{Qt::Key_Space, Qt::NoModifier, 10, {}}, {Qt::Key_Right, Qt::NoModifier, 10, {}},
          {Qt::Key_Down, Qt::NoModifier, 2, {}}}},
        {"beyond the rows, Up", 3, 10, {{Qt::Key_Up, Qt::NoModifier, 9, {}}}},
        {"End and Home move without selecting", 20, 5,
         {{Qt::Key_End, Qt::NoModifier, 19, {}}, {Qt::Key_Home, Qt::ShiftModifier, 0, {}}}},
        // A 269-px body: ten whole rows in view.
        {"the page keys move by the rows in view", 40, 0,
         {{Qt::Key_PageDown, Qt::NoModifier, 10, {}}, {Qt::Key_PageDown, Qt::NoModifier, 20, {}},
          {Qt::Key_PageUp, Qt::NoModifier, 10, {}}, {Qt::Key_PageUp, Qt::NoModifier, 0, {}}}},
        {"empty: End stays", 0, 0, {{Qt::Key_End, Qt::NoModifier, 0, {}}}},
        {"a letter again walks the names it starts", 20, 0,
         {{Qt::Key_F, Qt::NoModifier, 1, {}}, {Qt::Key_F, Qt::NoModifier, 2, {}}, {Qt::Key_G, Qt::NoModifier, 2, {}}}},
    };
    for (const Case& c : cases) {
        // A new window for each case, while the steps of a case build on one another. The height
        // of 300 leaves 300 - 31 = 269 px for rows, and 269 / 26 gives ten whole ones, so Page
        // Down goes from 0 to 10 to 20.
        QmlWindow window(listing_snippet(c.rows, 300), 800, 400);
        ASSERT_TRUE(window.ok());
        QQuickItem* listing = window.item(QStringLiteral("listing"));
        EXPECT_TRUE(listing->hasActiveFocus()) << c.what;
        // Set directly, without a key. This must report nothing either, as a report would turn up
        // in the first step.
        listing->setProperty("current_row", c.start);
        for (const Step& step : c.steps) {
            QTest::keyClick(window.window(), static_cast<Qt::Key>(step.key), step.modifiers);
            window.settle();
            EXPECT_EQ(listing->property("current_row").toInt(), step.current) << c.what;
            EXPECT_EQ(reports(window), step.reported) << c.what;
        }
        // The listing accepts each key of the table even when it changes nothing, such as Up in an
        // empty listing or a letter that starts no name.
        EXPECT_EQ(window.item(QStringLiteral("outer"))->property("passed_on").toInt(), 0) << c.what;
    }
}

TEST(ArchiveListingKeys, OtherKeysPassOn) {
    QmlWindow window(listing_snippet(5, 300), 800, 400);
    // A plain G is kept by the listing although no name starts with it, so Ctrl+B getting through
    // shows that letters with Control are not taken for type-ahead.
    for (const auto& [key, modifiers] : {std::pair{Qt::Key_Return, Qt::NoModifier}, {Qt::Key_A, Qt::ControlModifier},
                                         {Qt::Key_Backspace, Qt::NoModifier}, {Qt::Key_B, Qt::ControlModifier}}) {
        QTest::keyClick(window.window(), key, modifiers);
    }
    window.settle();
    // Four, not six: the presses of Control itself are not counted by the outer item.
    EXPECT_EQ(window.item(QStringLiteral("outer"))->property("passed_on").toInt(), 4);
    EXPECT_TRUE(reports(window).isEmpty());
}

TEST(ArchiveListingKeys, ScrollingMovesTheLeast) {
    // A 291-px listing: a 260-px body, ten whole rows.
    QmlWindow window(listing_snippet(40, 291), 800, 400);
    QQuickItem* listing = window.item(QStringLiteral("listing"));
    // 291 - 31 = 260 = 10 * 26, an exact fit, so the positions below are free of partly visible
    // rows.
    ASSERT_EQ(scroller(window)->height(), 260);
    listing->setProperty("current_row", 9);
    window.key(Qt::Key_Down);
    // Row 10 ends at 11 * 26 = 286, and 286 - 260 = 26 is the smallest scroll that shows all of
    // it.
    EXPECT_EQ(scroller(window)->property("contentY").toReal(), 26);
    listing->setProperty("current_row", 20);
    window.key(Qt::Key_Down);  // row 21 becomes the last whole row
    // Row 21 ends at 22 * 26 = 572, so the view starts at 572 - 260 = 312.
    EXPECT_EQ(scroller(window)->property("contentY").toReal(), 22 * 26 - 260);
    scroller(window)->setProperty("contentY", 100);
    listing->setProperty("current_row", 0);
    // The current row is already the first and stays there, yet the key still scrolls the view
    // from 100 back to it.
    window.key(Qt::Key_Up);
    EXPECT_EQ(scroller(window)->property("contentY").toReal(), 0);
    // The jumps and type-ahead bring their row into view as the arrows do.
    window.key(Qt::Key_End);
    // The end of the content: 1040 - 260 = 780.
    EXPECT_EQ(scroller(window)->property("contentY").toReal(), 40 * 26 - 260);
    window.key(Qt::Key_Home);
    EXPECT_EQ(scroller(window)->property("contentY").toReal(), 0);
    window.key(Qt::Key_PageDown);
    window.key(Qt::Key_PageDown);
    EXPECT_EQ(listing->property("current_row").toInt(), 20);
    // Two pages of ten rows lead to row 20, which ends at 546; the view moves only to 546 - 260 =
    // 286 and does not put the row at the top.
    EXPECT_EQ(scroller(window)->property("contentY").toReal(), 21 * 26 - 260);
}

TEST(ArchiveListingBody, RowsNoteAndClicks) {
    QmlWindow window(listing_snippet(0, 300), 800, 400);
    QQuickItem* note = window.item(QStringLiteral("empty_note_loader"));
    EXPECT_TRUE(note->isVisible());
    EXPECT_NEAR(note->x() + note->width() / 2, 400, 1);
    // The note is centred in the area below the header, not in the whole listing: 31 + 269 / 2 =
    // 165.5.
    EXPECT_NEAR(note->y() + note->height() / 2, 31 + (300 - 31) / 2.0, 1);
    QQuickItem* listing = window.item(QStringLiteral("listing"));
    // 60 - 31 would leave only 29 px for the body.
    listing->setHeight(60);  // the body never drops below 50
    window.settle();
    EXPECT_EQ(scroller(window)->height(), 50);
}

TEST(ArchiveListingBody, ManyRowsMakeOnlyTheVisibleDelegates) {
    QmlWindow window(listing_snippet(10000, 551), 800, 600);
    QQuickItem* list = scroller(window);
    ASSERT_EQ(list->property("count").toInt(), 10000);
    EXPECT_FALSE(window.item(QStringLiteral("empty_note_loader"))->isVisible());
    auto* content = list->property("contentItem").value<QQuickItem*>();
    // The body is 551 - 31 = 520 px high and shows twenty rows. The limit leaves room for
    // delegates a ListView keeps outside the view, but is far below one item for each row.
    EXPECT_LT(content->childItems().size(), 60);
    // 10000 * 26: the height covers all rows, although few of them have a delegate.
    EXPECT_EQ(list->property("contentHeight").toReal(), 260000);
}

TEST(ArchiveListingRowClicks, ModifiersChooseTheKind) {
    QmlWindow window(listing_snippet(6, 300), 800, 400);
    struct Case {
        int row;
        Qt::KeyboardModifiers modifiers;
        // Kind 0 is a plain click, 1 comes from Control or Meta and 2 from Shift. Shift wins when
        // Control is held as well, and Alt changes nothing.
        QStringList reported;
    } cases[] = {
        {1, Qt::NoModifier, {"pointer 1 0"}},
        {1, Qt::ShiftModifier, {"pointer 1 2"}},
        {1, Qt::ControlModifier, {"pointer 1 1"}},
        {1, Qt::MetaModifier, {"pointer 1 1"}},
        {1, Qt::AltModifier, {"pointer 1 0"}},
        {1, Qt::ControlModifier | Qt::ShiftModifier, {"pointer 1 2"}},
        // A click on a folder selects it like any row; only its chevron opens it.
        {3, Qt::NoModifier, {"pointer 3 0"}},
        {3, Qt::ControlModifier, {"pointer 3 1"}},
    };
    QQuickItem* listing = window.item(QStringLiteral("listing"));
    for (const Case& c : cases) {
        QQuickItem* list = scroller(window);
        // The point is relative to the scroller, so the header does not count: row 3 is hit at 3 *
        // 26 + 13 = 91, its middle. An x of 300 is well clear of the chevron.
        const QPoint at = list->mapToScene(QPointF(300, c.row * 26 + 13)).toPoint();
        QTest::mouseClick(window.window(), Qt::LeftButton, c.modifiers, at);
        window.settle();
        EXPECT_EQ(reports(window), c.reported) << c.row << " " << int(c.modifiers);
        EXPECT_EQ(listing->property("current_row").toInt(), c.row);
    }
    // The chevron toggles its folder and reports no selection; a file row's
    // chevron cell is part of the row.
    const struct {
        int row;
        QStringList reported;
    } chevron_cases[] = {{3, {"expand 3 0"}}, {2, {"pointer 2 0"}}};
    for (const auto& c : chevron_cases) {
        // x = 27 falls on the chevron cell of a row at depth 0. The same spot is tried on folder
        // row 3 and file row 2.
        const QPoint at = scroller(window)->mapToScene(QPointF(20 + 7, c.row * 26 + 13)).toPoint();
        QTest::mouseClick(window.window(), Qt::LeftButton, Qt::NoModifier, at);
        window.settle();
        EXPECT_EQ(reports(window), c.reported) << c.row;
        // The current row follows the click even when the chevron reports only the expansion.
        EXPECT_EQ(listing->property("current_row").toInt(), c.row);
    }
    // A right-button press records the kind but reports nothing.
    const QPoint at = scroller(window)->mapToScene(QPointF(300, 2 * 26 + 13)).toPoint();
    QTest::mouseClick(window.window(), Qt::RightButton, Qt::ShiftModifier, at);
    window.settle();
    EXPECT_TRUE(reports(window).isEmpty());
    // The clicks just before were plain ones of kind 0, so the 2 must come from this press with
    // Shift.
    EXPECT_EQ(listing->property("click_kind").toInt(), 2);
}

// Looks only at the direct children of the row's delegate, and finds only rows that have one at
// the moment. A missing part is recorded as a failure and returned as null, since gtest's ASSERT
// macros cannot be used in a function that returns a value; callers have to check before they use
// the result.
QQuickItem* part_of_row(QQuickItem* list, int row, const QString& name) {
    auto* content = list->property("contentItem").value<QQuickItem*>();
    for (QQuickItem* delegate : content->childItems()) {
        if (delegate->objectName() != QStringLiteral("archive_row_%1").arg(row)) continue;
        for (QQuickItem* child : delegate->childItems())
            if (child->objectName() == name) return child;
    }
    ADD_FAILURE() << "no " << name.toStdString() << " in row " << row;
    return nullptr;
}

TEST(ArchiveListingRowLook, BackgroundsAndMarkersInBothSchemes) {
    struct Case {
        int scheme;  // 2 light, 1 dark
        int current;
        bool focused;
        int row;
        // With the focus, the current row has a translucent tint, alpha 31 in light and 41 in
        // dark; without it, an opaque grey. A row neither current nor selected stays transparent.
        QColor background;
        bool marker;
    } cases[] = {
        {2, 1, true, 1, gui::Theme::instance().selection(), true},   // selected wins over the tint
        {2, 2, true, 2, QColor(10, 108, 255, 31), true},
        {2, 2, false, 2, QColor(0xE3, 0xE6, 0xEC), false},
        {2, 2, true, 3, QColor(Qt::transparent), false},
        {1, 2, true, 2, QColor(59, 139, 255, 41), true},
        {1, 2, false, 2, QColor(0x1F, 0x2A, 0x40), false},
    };
    for (const Case& c : cases) {
        gui::Theme::instance().set_color_scheme(c.scheme);
        QmlWindow window(selected_rows_snippet(), 800, 420);
        QQuickItem* listing = window.item(QStringLiteral("listing"));
        listing->setProperty("current_row", c.current);
        // The other cases rely on the listing having the focus from the start.
        if (!c.focused) window.item(QStringLiteral("elsewhere"))->forceActiveFocus();
        window.settle();
        QQuickItem* list = scroller(window);
        QQuickItem* background = part_of_row(list, c.row, QStringLiteral("row_background"));
        QQuickItem* marker = part_of_row(list, c.row, QStringLiteral("focus_marker"));
        ASSERT_TRUE(background && marker);
        // Compared as 8-bit RGBA, because QColor's own equality also looks at the colour model and
        // 16-bit channels, which can differ for the same visible colour.
        EXPECT_EQ(background->property("color").value<QColor>().rgba(), c.background.rgba())
            << c.scheme << " row " << c.row;
        EXPECT_EQ(marker->isVisible(), c.marker) << c.scheme << " row " << c.row;
        // Row 1 is the selected one. Its marker lies on the selection colour and so has to use the
        // matching foreground.
        if (c.marker && c.row == 1) {
            EXPECT_EQ(marker->property("color").value<QColor>(), gui::Theme::instance().selection_foreground());
        }
    }
    gui::Theme::instance().set_color_scheme(0);
}

// The relative luminance of WCAG: each sRGB channel is made linear, then weighted by how bright it
// looks. The weights add up to 1, so black gives 0 and white 1. Alpha is not considered, so the
// result holds for opaque colours.
double luminance(const QColor& colour) {
    auto channel = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) + 0.0722 * channel(colour.blueF());
}

// Runs from 1 for equal colours to 1.05 / 0.05 = 21 for black on white. The order of the arguments
// does not matter.
double contrast(const QColor& a, const QColor& b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The chevron and the folder and file glyphs stay readable on the selection colour.
TEST(ArchiveListingRowLook, GlyphsOnASelectedRowKeepTheirContrast) {
    // Both rows are selected; row 0 is a folder with a chevron and row 1 a file, so the two rows
    // cover all three glyphs.
    const QString snippet = QStringLiteral(R"(
    Item {
        anchors.fill: parent
        ListModel { id: rows }
        ArchiveListing { objectName: "listing"; anchors.fill: parent; rows: rows }
        Component.onCompleted: {
            for (let i = 0; i < 2; ++i)
                rows.append({name: "f" + i, path: "f" + i, size: "1 B", extension: "", modified: "",
                             depth: 0, is_folder: i === 0, has_children: i === 0, expanded: false, is_link: false, selected: true})
        }
    })");
    for (const int scheme : {2, 1}) {
        gui::Theme::instance().set_color_scheme(scheme);
        QmlWindow window(snippet, 800, 300);
        window.settle();
        QQuickItem* list = scroller(window);
        for (int row = 0; row < 2; ++row) {
            QQuickItem* background = part_of_row(list, row, QStringLiteral("row_background"));
            QQuickItem* glyph_loader = part_of_row(list, row, QStringLiteral("row_glyph"));
            ASSERT_TRUE(background && glyph_loader);
            // Taken from the row as drawn rather than from the theme, so the check also notices a
            // row that is given another background.
            const QColor under = background->property("color").value<QColor>();
            // The named part is a loader; the glyph with the stroke colour is the item it has
            // loaded.
            auto* glyph = glyph_loader->property("item").value<QQuickItem*>();
            ASSERT_NE(glyph, nullptr);
            // 4.5 to 1 is the WCAG AA minimum for normal text, a stricter measure than the 3 to 1
            // it asks of graphics.
            EXPECT_GE(contrast(glyph->property("stroke_color").value<QColor>(), under), 4.5)
                << "scheme " << scheme << " " << glyph->objectName().toStdString();
            if (row == 0) {
                QQuickItem* chevron = part_of_row(list, row, QStringLiteral("row_chevron"));
                ASSERT_NE(chevron, nullptr);
                EXPECT_GE(contrast(chevron->property("stroke_color").value<QColor>(), under), 4.5) << "scheme " << scheme;
            }
        }
    }
    gui::Theme::instance().set_color_scheme(0);
}

}  // namespace
}  // namespace vantrel::testing
