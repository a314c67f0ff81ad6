// The shared QML parts offscreen: geometry against measured text, colours in
// both modes, texts in both languages, keys, focus and accessibility.
#include "gui/qt/support/qml_fixture.h"
#include "gui/qt/shared/texts.h"
#include "gui/qt/appearance/theme.h"

#include <QAccessible>
#include <QFontMetricsF>
#include <QQmlProperty>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>

namespace vantrel::gui {
namespace {

using testing::QmlWindow;

// Reads through QQmlProperty and not QObject::property, because it also resolves grouped names
// such as border.color. A name that does not exist gives an invalid colour, which fails the
// comparison.
QColor colour_of(QQuickItem* item, const char* property = "color") {
    return QQmlProperty::read(item, QString::fromLatin1(property)).value<QColor>();
}

// Theme and texts are objects shared by the whole process, so each test here may change them
// freely and the fixture puts them back. TearDown also runs after a failed ASSERT, which a reset
// at the end of a test body would not.
class SharedParts : public ::testing::Test {
protected:
    // Switched on before any window exists, so the accessible facts can be read in every test.
    void SetUp() override { QAccessible::setActive(true); }
    void TearDown() override {
        Theme::instance().set_color_scheme(0);
        Texts::instance().set_language(ui_english);
    }
};

TEST_F(SharedParts, SeparatorAndPathFieldFollowTheScheme) {
    QmlWindow w("SeparatorLine { objectName: 'line'; width: 100 }\n"
                "PathField { objectName: 'field'; y: 10; width: 200; text: '/a' }");
    // Scheme 2 is light and 1 is dark. The separator and the field's border share one colour, so
    // `line` is checked against both.
    for (const auto& [scheme, line, fill] :
         {std::tuple{2, 0xE3E6ECFFu, 0xFFFFFFFFu}, std::tuple{1, 0x1F2A40FFu, 0x0D1322FFu}}) {
        Theme::instance().set_color_scheme(scheme);
        // The window stays open while the scheme changes, so the items must follow the theme and
        // not just read it once on creation.
        w.settle();
        EXPECT_EQ(colour_of(w.item("line")), Theme::rgba(line));
        EXPECT_EQ(w.item("line")->height(), 1);
        EXPECT_EQ(colour_of(w.item("field")), Theme::rgba(fill));
        EXPECT_EQ(QQmlProperty::read(w.item("field"), "border.color").value<QColor>(), Theme::rgba(line));
    }
}

// Covers three widths inside a layout: the field's own, a filled one with a text of many lines,
// and one asked to be too narrow. Height is the text plus 12, with 28 as the height of an empty
// field.
TEST_F(SharedParts, PathFieldGeometry) {
    QmlWindow w("ColumnLayout { width: 300\n"
                " PathField { objectName: 'empty' }\n"
                " PathField { objectName: 'long'; Layout.fillWidth: true; text: '/' + 'x'.repeat(400) }\n"
                " PathField { objectName: 'narrow'; Layout.preferredWidth: 20; Layout.fillWidth: false }\n"
                "}");
    QQuickItem* empty = w.item("empty");
    EXPECT_EQ(empty->height(), 28);
    EXPECT_GE(empty->width(), 120);

    QQuickItem* long_field = w.item("long");
    QQuickItem* text = long_field->findChild<QQuickItem*>("path_field_text");
    // A Text item without content still reports the height of one line, which makes the empty
    // field a ruler for the long one.
    const qreal line_height = empty->findChild<QQuickItem*>("path_field_text")->implicitHeight();
    const qreal lines = text->property("lineCount").toInt();
    EXPECT_GT(lines, 3);
    EXPECT_NEAR(long_field->height(), text->property("contentHeight").toReal() + 12, 0.5);
    // The line height is measured on a single line and may be rounded, so the tolerance grows by
    // one pixel for each line.
    EXPECT_NEAR(text->property("contentHeight").toReal(), lines * line_height, lines);
    // The whole path must stay readable: the field grows in height and never cuts the text short.
    EXPECT_EQ(text->property("truncated").toBool(), false);
    EXPECT_NEAR(text->y(), (long_field->height() - text->height()) / 2, 0.5);
    EXPECT_EQ(text->x(), 10);
    // An inset of 10 on each side, which matches the text's x of 10 above.
    EXPECT_EQ(text->width(), long_field->width() - 20);

    // Laid out at 120 at least; asked for less, the text width stays at 0, not below.
    QQuickItem* narrow = w.item("narrow");
    EXPECT_EQ(narrow->width(), 120);
    // Sets the width directly, past the layout's minimum. 15 - 20 would give the text a width of
    // -5, so the field has to clamp it at 0.
    narrow->setWidth(15);
    w.settle();
    EXPECT_EQ(narrow->findChild<QQuickItem*>("path_field_text")->width(), 0);
}

// A path too long for its line breaks after a "/", not inside a name, and
// only a name longer than the line breaks anywhere.
TEST_F(SharedParts, PathFieldBreaksAfterASeparator) {
    const QString folder = QStringLiteral("/home/someone/.config/Vantrel/");
    const QString name = QStringLiteral("settings.json");
    QmlWindow w("Column { PathField { objectName: 'field'; text: '" + folder + name + "' }\n"
                " PathField { objectName: 'one_name'; text: '/' + 'x'.repeat(200) } }");
    QQuickItem* field = w.item("field");
    QQuickItem* text = field->findChild<QQuickItem*>("path_field_text");
    // Measured with the text item's own font, so the expected widths hold whichever font the test
    // machine resolves.
    const QFontMetricsF metrics(text->property("font").value<QFont>());
    const qreal folder_width = metrics.horizontalAdvance(folder);
    const qreal name_width = metrics.horizontalAdvance(name);
    // Room for the folder and half the name: two lines, each a whole part.
    field->setWidth(folder_width + name_width / 2 + 20);
    w.settle();
    EXPECT_EQ(text->property("lineCount").toInt(), 2);
    // Neither line may be wider than the longer of the two parts. A name split in the middle would
    // give a first line of folder plus half a name, well above that limit; the 1 allows for
    // rounding.
    EXPECT_LE(text->property("contentWidth").toReal(), std::max(folder_width, name_width) + 1);

    QQuickItem* one_name = w.item("one_name");
    // Leaves 180 for a name of 200 letters. With no separator to break at, it must wrap inside the
    // name and still show all of it.
    one_name->setWidth(200);
    w.settle();
    QQuickItem* long_text = one_name->findChild<QQuickItem*>("path_field_text");
    EXPECT_GT(long_text->property("lineCount").toInt(), 3);
    EXPECT_EQ(long_text->property("truncated").toBool(), false);
}

// Tab goes from the first button straight to the second, so the field is no stop for the keyboard.
// A screen reader still gets it: the label becomes the name and the path the description.
TEST_F(SharedParts, PathFieldTakesNoFocusAndNamesItsPath) {
    QmlWindow w("Column { Button { objectName: 'before'; text: 'a'; focus: true }\n"
                " PathField { objectName: 'field'; width: 200; text: '/home/a'; accessible_label: 'Settings file' }\n"
                " Button { objectName: 'after'; text: 'b' } }");
    w.item("before")->forceActiveFocus();
    w.key(Qt::Key_Tab);
    EXPECT_TRUE(w.item("after")->hasActiveFocus());
    const auto facts = testing::accessible_facts(w.item("field"));
    EXPECT_EQ(facts.role, QAccessible::StaticText);
    EXPECT_EQ(facts.name, "Settings file");
    EXPECT_EQ(facts.description, "/home/a");
}

// The host's property is linked both ways: a Binding in, onCheckedChanged out.
const char* settings_row = R"(
    property bool remove_on: false
    property int toggles: 0
    property bool seen_in_handler: false
    property string row_text: 'Remove the archive during extraction'
    SettingsChoice {
        objectName: 'row'
        width: 400
        text: row_text
        onCheckedChanged: remove_on = checked
        Binding on checked { value: remove_on }
        onToggled: { toggles += 1; seen_in_handler = remove_on }
    })";

// Goes through every way to toggle and counts each once: label click, switch click, Space twice
// and Return, 5 in all. A click that reached both the label and the switch would toggle twice and
// leave the value unchanged.
TEST_F(SharedParts, SettingsChoiceTogglesOnceByLabelSwitchAndSpace) {
    QmlWindow w(settings_row);
    QObject* root = w.window();
    QQuickItem* row = w.item("row");
    QQuickItem* label = w.item("settings_choice_label_cell");
    QQuickItem* toggle = w.item("settings_choice_switch");

    w.click(label);
    EXPECT_TRUE(root->property("remove_on").toBool());
    // `toggled` must come after the change of `checked`, so that a handler reads the new value
    // from the linked property. Sent the other way round, the handler would still see false.
    EXPECT_TRUE(root->property("seen_in_handler").toBool());
    EXPECT_EQ(root->property("toggles").toInt(), 1);

    w.click(toggle);
    EXPECT_FALSE(row->property("checked").toBool());
    EXPECT_EQ(root->property("toggles").toInt(), 2);

    toggle->forceActiveFocus();
    w.key(Qt::Key_Space);
    EXPECT_TRUE(root->property("remove_on").toBool());
    w.key(Qt::Key_Space);
    EXPECT_FALSE(root->property("remove_on").toBool());
    w.key(Qt::Key_Return);
    EXPECT_TRUE(root->property("remove_on").toBool());
    EXPECT_EQ(root->property("toggles").toInt(), 5);

    // Set from outside after the user's changes: the switch follows, nothing is reported.
    root->setProperty("remove_on", false);
    w.settle();
    EXPECT_FALSE(row->property("checked").toBool());
    EXPECT_FALSE(toggle->property("checked").toBool());
    root->setProperty("remove_on", true);
    w.settle();
    EXPECT_TRUE(toggle->property("checked").toBool());
    // Still 5: a change from outside moves the switch but is not a toggle by the user, so a host
    // that saves on `toggled` is not called back.
    EXPECT_EQ(root->property("toggles").toInt(), 5);
}

TEST_F(SharedParts, SettingsChoiceGeometryAndAccessibility) {
    QmlWindow w(settings_row);
    QObject* root = w.window();
    QQuickItem* row = w.item("row");
    QQuickItem* label = w.item("settings_choice_label");
    QQuickItem* area = w.item("settings_choice_switch_area");
    // Kept as a measure for the wrapped label below, since the real height depends on the font.
    const qreal one_line = row->height();
    EXPECT_GE(one_line, 20);
    EXPECT_EQ(label->x(), 0);
    // The label's cell starts at 52, leaving the space before it to the switch; the label itself
    // sits at 0 within that cell.
    EXPECT_EQ(w.item("settings_choice_label_cell")->x(), 52);

    root->setProperty("row_text", QString("A long label that wraps ").repeated(12));
    w.settle();
    EXPECT_GT(row->height(), 2 * one_line);
    EXPECT_NEAR(row->height(), label->height(), 0.5);
    // The switch area is 20 high and stays centred on a row that has grown with its label.
    EXPECT_NEAR(area->y(), (row->height() - 20) / 2, 0.5);
    QQuickItem* knob = w.item("settings_choice_knob");
    EXPECT_NEAR(knob->y(), (20 - knob->height()) / 2, 0.5);

    root->setProperty("row_text", "");
    w.settle();
    EXPECT_GE(row->height(), 20);
    // A row without text still has to react where the label would be. The click also leaves the
    // row checked, which the accessible facts at the end of the test rely on.
    w.click(w.item("settings_choice_label_cell"));
    EXPECT_EQ(root->property("toggles").toInt(), 1);

    // Lower than the switch: the switch area stays inside the row.
    row->setHeight(12);
    w.settle();
    // Plain centring would give (12 - 20) / 2 = -4, so the position is held at 0.
    EXPECT_EQ(area->y(), 0);

    root->setProperty("row_text", "Verify archive before extracting");
    w.settle();
    const auto facts = testing::accessible_facts(w.item("settings_choice_switch"));
    EXPECT_EQ(facts.role, QAccessible::CheckBox);
    // The switch carries the row's text as its name, since a screen reader would otherwise meet a
    // checkbox with no label.
    EXPECT_EQ(facts.name, "Verify archive before extracting");
    EXPECT_TRUE(facts.checkable);
    EXPECT_TRUE(facts.checked);
}

TEST_F(SharedParts, SettingsChoiceReWrapsOnALanguageChange) {
    // The language is passed as an argument so that the binding depends on it: when it changes,
    // the text is looked up again.
    QmlWindow w("SettingsChoice { objectName: 'row'; width: 200\n"
                " text: Texts.text(Texts.language, 'close_when_done_option') }");
    const QString english = w.item("row")->property("text").toString();
    Texts::instance().set_language(ui_thai);
    w.settle();
    EXPECT_EQ(w.item("row")->property("text").toString(), "ปิดหน้าต่างความคืบหน้าเมื่อแตกไฟล์เสร็จ");
    EXPECT_NE(english, w.item("row")->property("text").toString());
    // Thai has no spaces between words: the breaks come from Thai word breaking.
    QQuickItem* label = w.item("settings_choice_label");
    EXPECT_GE(label->property("lineCount").toInt(), 2);
    // Counting lines alone is not enough, as a text can have two lines and still run past the
    // edge.
    EXPECT_LE(label->property("contentWidth").toReal(), label->width());
    EXPECT_NEAR(w.item("row")->height(), std::max<qreal>(20, label->height()), 0.5);
}

// `chosen` and `keyboard` stand in for a tab list's state. The tab only reports clicks and does
// not select itself, so a test has to set `chosen`.
const char* tab_host = R"(
    property int clicks: 0
    property bool chosen: false
    property bool keyboard: false
    TabPart { objectName: 'tab'; title: Texts.text(Texts.language, 'tab_integration')
              selected: chosen; keyboard_focus: keyboard; onClicked: clicks += 1 })";

// Selection beats hovering: a selected tab keeps its colour under the pointer, as the rows with
// both flags show in light and in dark.
TEST_F(SharedParts, TabPartColoursAndDecorations) {
    QmlWindow w(tab_host);
    QObject* root = w.window();
    QQuickItem* tab = w.item("tab");
    EXPECT_EQ(tab->width(), 176);
    EXPECT_EQ(tab->height(), 32);
    const struct {
        int scheme;
        bool selected;
        bool hovered;
        quint32 colour;
    } cases[] = {{2, false, false, 0x00000000}, {2, false, true, 0xF5F6F8FF}, {2, true, true, 0xE3E6ECFF},
                 {1, false, true, 0x0D1322FF},  {1, true, false, 0x1F2A40FF}, {1, true, true, 0x1F2A40FF}};
    for (const auto& c : cases) {
        Theme::instance().set_color_scheme(c.scheme);
        root->setProperty("chosen", c.selected);
        // (50, 16) lies inside the tab of 176 by 32 and (300, 300) outside it, so moving the
        // pointer there also ends the hover of the row before.
        QTest::mouseMove(w.window(), c.hovered ? QPoint(50, 16) : QPoint(300, 300));
        w.settle();
        // Compared as packed 8-bit values, because QColor's own equality also looks at the colour
        // model and at finer components.
        EXPECT_EQ(colour_of(tab).rgba(), Theme::rgba(c.colour).rgba())
            << c.scheme << " " << c.selected << " " << c.hovered;
    }
    // Marker and focus ring are loaded on demand: the named item is there at all times, and its
    // `item` is null while nothing is loaded.
    auto exists = [&](const char* name) {
        return w.item(name)->property("item").value<QObject*>() != nullptr;
    };
    root->setProperty("chosen", false);
    root->setProperty("keyboard", true);
    w.settle();
    EXPECT_FALSE(exists("tab_part_marker"));
    // Keyboard focus alone draws no ring; the tab has to be selected too.
    EXPECT_FALSE(exists("tab_part_focus_ring"));
    root->setProperty("chosen", true);
    w.settle();
    EXPECT_TRUE(exists("tab_part_marker"));
    EXPECT_TRUE(exists("tab_part_focus_ring"));
    const QQuickItem* marker = w.item("tab_part_marker");
    // 3 wide and 16 high on the left edge, centred in the tab: (32 - 16) / 2 = 8.
    EXPECT_EQ(QRectF(marker->x(), marker->y(), marker->width(), marker->height()), QRectF(0, 8, 3, 16));
    root->setProperty("keyboard", false);
    w.settle();
    EXPECT_TRUE(exists("tab_part_marker"));
    EXPECT_FALSE(exists("tab_part_focus_ring"));
}

TEST_F(SharedParts, TabPartClicksElisionAndAccessibility) {
    QmlWindow w(tab_host);
    QObject* root = w.window();
    QQuickItem* tab = w.item("tab");
    root->setProperty("chosen", true);
    w.settle();
    w.click(tab);
    EXPECT_EQ(root->property("clicks").toInt(), 1);

    Texts::instance().set_language(ui_thai);
    // Too narrow for the Thai title, which must then be shortened on its one line; wrapping would
    // break the fixed height of 32.
    tab->setWidth(90);
    w.settle();
    QQuickItem* title = w.item("tab_part_title");
    EXPECT_EQ(title->property("text").toString(), "การเชื่อมต่อกับระบบ");
    EXPECT_TRUE(title->property("truncated").toBool());
    EXPECT_EQ(title->property("lineCount").toInt(), 1);
    EXPECT_EQ(tab->height(), 32);

    auto facts = testing::accessible_facts(tab);
    EXPECT_EQ(facts.role, QAccessible::ListItem);
    // The name is the full title, even though the visible text is cut.
    EXPECT_EQ(facts.name, "การเชื่อมต่อกับระบบ");
    EXPECT_TRUE(facts.selectable);
    EXPECT_TRUE(facts.selected);
    root->setProperty("chosen", false);
    w.settle();
    EXPECT_FALSE(testing::accessible_facts(tab).selected);
    // An assistive press must reach the same signal as a mouse click, so the shared counter goes
    // from 1 to 2.
    testing::accessible_press(tab);
    EXPECT_EQ(root->property("clicks").toInt(), 2);
    tab->setEnabled(false);
    // Assistive tools can send a press without the pointer, so a disabled tab has to ignore that
    // path as well.
    testing::accessible_press(tab);
    EXPECT_EQ(root->property("clicks").toInt(), 2);
}

// Inside nested layouts a narrower window re-wraps the texts; the rows must
// grow with them and push what follows down.
TEST_F(SharedParts, RowsInNestedLayoutsFollowAResize) {
    QmlWindow w("RowLayout { anchors.fill: parent\n"
                " Rectangle { Layout.preferredWidth: 100; Layout.fillHeight: true }\n"
                " ColumnLayout { Layout.fillWidth: true; Layout.fillHeight: true; Layout.margins: 20\n"
                "  PathField { objectName: 'field'; text: '/' + 'x'.repeat(150) }\n"
                "  SettingsChoice { objectName: 'row'; text: 'word '.repeat(40) }\n"
                "  Rectangle { objectName: 'below'; height: 5; Layout.fillWidth: true }\n"
                "  Item { Layout.fillHeight: true } } }");
    // Narrower first and then wider again: heights must shrink back too, not only grow.
    for (int width : {640, 390, 540}) {
        w.window()->resize(width, 480);
        w.settle();
        QQuickItem* field = w.item("field");
        QQuickItem* text = field->findChild<QQuickItem*>("path_field_text");
        QQuickItem* row = w.item("row");
        EXPECT_NEAR(field->height(), text->property("contentHeight").toReal() + 12, 0.5) << width;
        EXPECT_NEAR(row->height(), w.item("settings_choice_label")->height(), 0.5) << width;
        // At least, not exactly, because the column's spacing comes in between. A row that kept
        // its old height would overlap the item below.
        EXPECT_GE(w.item("below")->y(), row->y() + row->height()) << width;
    }
}

}  // namespace
}  // namespace vantrel::gui
