// The browser's small shared parts offscreen: glyph colours in both modes,
// the tool and settings buttons' input rules, the listing header's column
// grid and the busy row's layout.
#include "gui/qt/support/qml_fixture.h"
#include "gui/qt/shared/texts.h"
#include "gui/qt/appearance/theme.h"

#include <QAccessible>
#include <QQmlProperty>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace vantrel::gui {
namespace {

using testing::QmlWindow;

// Theme and Texts are reached through instance(), so a scheme or language set by one test would
// carry into the next. TearDown puts back scheme 0 and ui_english after every test of this
// fixture, even one that stopped at an ASSERT.
class BrowserParts : public ::testing::Test {
protected:
    // Switched on before a window is built, because the tests read names and press buttons through
    // the accessible interfaces.
    void SetUp() override { QAccessible::setActive(true); }
    void TearDown() override {
        Theme::instance().set_color_scheme(0);
        Texts::instance().set_language(ui_english);
    }
};

// Reads the property by name, so a glyph without a stroke_color gives an invalid colour and the
// comparison with a theme colour fails instead of crashing.
QColor stroke_of(QQuickItem* glyph) { return QQmlProperty::read(glyph, "stroke_color").value<QColor>(); }

// One window lives through both schemes. The folder pointer taken at the start must still be the
// one found after each switch, which shows that the glyphs are recoloured in place and not
// rebuilt.
TEST_F(BrowserParts, GlyphsFollowTheSchemeOnTheSameInstances) {
    QmlWindow w("FolderIcon { objectName: 'folder' }\n"
                "FileIcon { objectName: 'file'; x: 20 }\n"
                "Divider { objectName: 'divider'; x: 40; height: 10 }\n"
                "SettingsButton { objectName: 'settings'; x: 60 }");
    QQuickItem* folder = w.item("folder");
    QQuickItem* gear = w.item("settings")->findChild<QQuickItem*>("gear_glyph");
    ASSERT_NE(gear, nullptr);
    // Each tuple is the scheme followed by the expected text, muted and line colours. Going from 2
    // to 1 guarantees at least one real switch, whatever scheme 0 had chosen when the window was
    // built.
    for (const auto& [scheme, text, muted, line] : {std::tuple{2, 0x2B3445FFu, 0x6B7383FFu, 0xE3E6ECFFu},
                                                    std::tuple{1, 0xC9D2E0FFu, 0x8592A8FFu, 0x1F2A40FFu}}) {
        Theme::instance().set_color_scheme(scheme);
        w.settle();
        EXPECT_EQ(w.item("folder"), folder);
        EXPECT_EQ(stroke_of(folder), Theme::rgba(text));
        EXPECT_EQ(stroke_of(gear), Theme::rgba(text));
        EXPECT_EQ(stroke_of(w.item("file")), Theme::rgba(muted));
        EXPECT_EQ(QQmlProperty::read(w.item("divider"), "color").value<QColor>(), Theme::rgba(line));
    }
}

TEST_F(BrowserParts, ToolButtonActsOnlyWhileEnabled) {
    QmlWindow w("ToolButton { objectName: 'button'; width: 80; text: 'Add'; icon: 'M 3 3 H 15'\n"
                " property int clicks: 0; onClicked: clicks++ }");
    QQuickItem* button = w.item("button");
    struct Case {
        bool enabled;
        bool highlighted;
        int clicks_after;
        bool hot;
    };
    int expected = 0;
    // Each case is pressed twice, once by mouse and once through accessibility, so clicks_after is
    // 0 or 2. The first case shows that a highlight alone does not make a disabled button hot.
    for (const Case& c : {Case{false, true, 0, false}, Case{true, true, 2, true}, Case{true, false, 2, false}}) {
        button->setProperty("enabled", c.enabled);
        button->setProperty("highlighted", c.highlighted);
        w.settle();
        // Read again in each pass because the same button keeps its count: the totals run 0, then
        // 2, then 4.
        const int before = button->property("clicks").toInt();
        w.click(button);
        testing::accessible_press(button);
        expected = before + c.clicks_after;
        EXPECT_EQ(button->property("clicks").toInt(), expected) << c.enabled;
        EXPECT_EQ(testing::accessible_facts(button).name, "Add");
        // Hover from the click is gone once the pointer leaves.
        QTest::mouseMove(w.window(), QPoint(500, 350));
        w.settle();
        EXPECT_EQ(button->property("hot").toBool(), c.hot) << c.enabled << c.highlighted;
        const QColor ink = QQmlProperty::read(button, "ink").value<QColor>();
        // The ink follows enabled alone: both enabled cases expect the text colour, highlighted or
        // not, and the disabled one expects the muted colour although it is highlighted.
        EXPECT_EQ(ink, c.enabled ? Theme::instance().text_color() : Theme::instance().muted_text_color());
    }
}

TEST_F(BrowserParts, ToolButtonLabelAndIconPlacement) {
    QmlWindow w("ToolButton { objectName: 'narrow'; width: 30; text: 'A long label that cannot fit'; icon: 'M 3 3 H 15' }\n"
                "ToolButton { objectName: 'wide'; y: 60; width: 100; text: 'Add'; icon: '' }");
    QQuickItem* narrow = w.item("narrow");
    QQuickItem* label = narrow->findChild<QQuickItem*>("tool_label");
    EXPECT_TRUE(label->property("truncated").toBool());
    // The icon must not start left of the button's edge, however little room a width of 30 leaves.
    EXPECT_EQ(narrow->findChild<QQuickItem*>("tool_icon")->x(), 0);
    QQuickItem* wide = w.item("wide");
    EXPECT_EQ(wide->findChild<QQuickItem*>("tool_icon")->x(), 33);
    EXPECT_EQ(wide->height(), 54);
    // Icon box and label are one stack centred between 6 and 6.
    QQuickItem* box = wide->findChild<QQuickItem*>("tool_icon_box");
    QQuickItem* wide_label = wide->findChild<QQuickItem*>("tool_label");
    // Of the 54 in height, 12 go to the two margins and 22 to the icon box; half of what the label
    // leaves goes above the box. With a label 14 tall that is (54 - 12 - 22 - 14) / 2 = 3, so the
    // box starts at 9 and the label at 31.
    EXPECT_NEAR(box->y(), 6 + (54 - 12 - 22 - wide_label->implicitHeight()) / 2, 0.01);
    EXPECT_NEAR(wide_label->y(), box->y() + 22, 0.01);
}

TEST_F(BrowserParts, SettingsButtonKeysAndFocusBorder) {
    QmlWindow w("TextInput { objectName: 'before'; width: 10; height: 10; focus: true }\n"
                "SettingsButton { objectName: 'settings'; x: 20; property int clicks: 0; onClicked: clicks++ }");
    QQuickItem* button = w.item("settings");
    QQuickItem* ring = button->findChild<QQuickItem*>("focus_ring");
    ASSERT_NE(ring, nullptr);
    EXPECT_FALSE(ring->isVisible());
    // The text input holds the focus at the start, so one Tab lands on the settings button. The
    // ring is hidden before that and shown after it.
    w.key(Qt::Key_Tab);
    EXPECT_TRUE(ring->isVisible());
    struct Case {
        int key;
        int clicks;
    };
    int clicks = 0;
    // The expected total is carried along: Return makes it 1, Space 2, and A and Escape leave it
    // at 2. The accessible press after the loop makes it 3.
    for (const Case& c : {Case{Qt::Key_Return, 1}, Case{Qt::Key_Space, 1}, Case{Qt::Key_A, 0}, Case{Qt::Key_Escape, 0}}) {
        w.key(c.key);
        clicks += c.clicks;
        EXPECT_EQ(button->property("clicks").toInt(), clicks) << c.key;
    }
    testing::accessible_press(button);
    EXPECT_EQ(button->property("clicks").toInt(), clicks + 1);
    // Both names are read from the same button, so its accessible name has to follow a language
    // change made after it was created.
    for (const auto& [language, name] : {std::pair{ui_thai, "ตั้งค่า"}, std::pair{2u, "Settings"}}) {
        Texts::instance().set_language(language);
        EXPECT_EQ(testing::accessible_facts(button).name, QString::fromUtf8(name));
    }
}

TEST_F(BrowserParts, ListingHeaderColumnGrid) {
    struct Case {
        int type_width;
        int spacing;
        qreal size_x, type_x, modified_x;
    };
    // The columns are counted from the right edge. With a type width of 110 and a spacing of 16,
    // modified starts 150 from the right, type at 150 + 16 + 110 = 276 and size at 276 + 16 + 90 =
    // 382. With 100 and 8 the same sums give 258 and 356.
    for (const Case& c : {Case{110, 16, 1000 - 382, 1000 - 276, 1000 - 150}, Case{100, 8, 1000 - 356, 1000 - 258, 850}}) {
        QmlWindow w(QString("ListingHeader { objectName: 'header'; width: 1000; type_width: %1; spacing: %2 }")
                        .arg(c.type_width)
                        .arg(c.spacing),
                    1000, 100);
        QQuickItem* header = w.item("header");
        EXPECT_EQ(header->height(), 30);
        // The name column starts at 20 for both spacings, as it hangs on the left edge.
        EXPECT_EQ(header->findChild<QQuickItem*>("name_heading")->x(), 20);
        EXPECT_EQ(header->findChild<QQuickItem*>("size_heading")->x(), c.size_x);
        EXPECT_EQ(header->findChild<QQuickItem*>("type_heading")->x(), c.type_x);
        EXPECT_EQ(header->findChild<QQuickItem*>("modified_heading")->x(), c.modified_x);
    }
}

TEST_F(BrowserParts, BusyRowSizesAroundItsText) {
    QmlWindow w("BusyRow { objectName: 'empty' }\n"
                "BusyRow { objectName: 'row'; y: 40; busy_text: 'Opening backup.zip…' }");
    QQuickItem* empty = w.item("empty");
    // A row with no text still keeps a height of 16.
    EXPECT_EQ(empty->implicitHeight(), 16);
    QQuickItem* row = w.item("row");
    QQuickItem* label = row->findChild<QQuickItem*>("busy_label");
    EXPECT_EQ(label->x(), 24);
    // The row asks for just its text plus the 24 in front of it, so a label 100 wide gives 124.
    EXPECT_EQ(row->implicitWidth(), 24 + label->implicitWidth());
    const testing::AccessibleFacts spinner = testing::accessible_facts(row->findChild<QQuickItem*>("busy_spinner"));
    EXPECT_EQ(spinner.role, QAccessible::ProgressBar);
    // The spinner and the label both carry the text as their accessible name, so a reader landing
    // on either one hears what is going on.
    EXPECT_EQ(spinner.name, "Opening backup.zip…");
    EXPECT_EQ(testing::accessible_facts(label).name, "Opening backup.zip…");
}

}  // namespace
}  // namespace vantrel::gui
