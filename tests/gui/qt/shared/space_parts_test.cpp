// The disk-space parts offscreen: the status header's text and colour, and
// the explanation's lines by flag.
#include "gui/qt/shared/shared_records.h"
#include "gui/qt/support/qml_fixture.h"
#include "gui/qt/shared/texts.h"
#include "gui/qt/appearance/theme.h"

#include <QColor>
#include <gtest/gtest.h>

namespace vantrel::gui {
namespace {

using testing::QmlWindow;

// The record is handed on as a whole, so the header updates when the test assigns a new one to
// `space`.
const char* header_host = R"(
    id: host
    property space_plan_view space
    property bool ended: false
    SpaceStatusHeader { objectName: 'header'; width: 300; space: host.space; job_ended: host.ended })";

// The rows fix which message wins. An override text comes first, even when the space suffices.
// Otherwise a shortage of files goes before the reserve hint: the row with both "32.0 MB" and
// "312" names the files. The reserve hint in turn goes before the plain shortfall. A shortage is
// red while the job runs and neutral once it has ended.
TEST(SpaceStatusHeader, TextAndColour) {
    enum Colour { Green, Red, Neutral };
    const struct {
        const char* override_text;
        bool sufficient;
        bool ended;
        // 0 is English and 1 Thai, passed to the texts as they are.
        int language;
        const char* text;
        Colour colour;
        const char* room = "";
        const char* files_needed = "";  // the disk can make only 118 more files
    } cases[] = {
        {"", true, false, 0, "Sufficient disk space", Green},
        // The data fits and only the reserve does not: the reserve is named.
        {"", false, false, 0, "The files fit, but not with the 2.0 GB reserve.", Red, "32.0 MB"},
        {"", false, false, 1, "ไฟล์มีที่พอ แต่ไม่พอเมื่อรวมพื้นที่สำรอง 2.0 GB", Red, "32.0 MB"},
        {"", false, false, 0, "Insufficient disk space. 1.5 GB more is required.", Red},
        {"No entries remaining", true, false, 0, "No entries remaining", Red},
        {"", false, true, 0, "Insufficient disk space. 1.5 GB more is required.", Neutral},
        {"", true, false, 1, "พื้นที่ดิสก์เพียงพอ", Green},
        {"", false, false, 1, "พื้นที่ดิสก์ไม่พอ ต้องการเพิ่มอีก 1.5 GB", Red},
        // Short of files, whatever the bytes: freeing bytes would not help.
        {"", false, false, 0, "Insufficient disk space: the disk has room for 118 more files; the archive needs 312.",
         Red, "32.0 MB", "312"},
        {"", false, false, 1, "พื้นที่ดิสก์ไม่พอ ดิสก์สร้างไฟล์ได้อีก 118 ไฟล์ แต่ไฟล์บีบอัดต้องใช้ 312 ไฟล์", Red, "",
         "312"},
    };
    // The whole table runs in both schemes, since each has its own shades.
    for (const bool dark : {false, true}) {
        Theme::instance().set_color_scheme(dark ? 1 : 2);
        for (const auto& c : cases) {
            Texts::instance().set_language(c.language);
            QmlWindow w(header_host);
            SpacePlanView space;
            space.override_text = c.override_text;
            space.sufficient = c.sufficient;
            // Shortfall, reserve and file room are filled in for every row, even where they do not
            // apply. The header must therefore pick its message from the flags and the other
            // fields, not from these texts being present.
            space.shortfall_text = "1.5 GB";
            space.reserved_text = "2.0 GB";
            space.reserve_room_text = c.room;
            space.file_room_text = "118";
            space.files_needed_text = c.files_needed;
            w.window()->setProperty("space", QVariant::fromValue(space));
            w.window()->setProperty("ended", c.ended);
            w.settle();
            QQuickItem* header = w.item("header");
            // Compared as UTF-8 bytes, so the Thai rows match in full.
            EXPECT_EQ(header->property("text").toString().toStdString(), c.text);
            // Looked up after the scheme was set, because the theme returns other shades in dark
            // and in light.
            const QColor expected = c.colour == Green ? Theme::instance().success_color()
                                    : c.colour == Red ? Theme::instance().danger_color()
                                                      : Theme::instance().text_color();
            EXPECT_EQ(header->property("color").value<QColor>(), expected) << c.text << " dark " << dark;
        }
    }
    // The loop ends with dark, so this reads the dark green; the light one follows after the
    // switch. Fixed values are needed here, as the loop only compares the header with the theme
    // itself.
    EXPECT_EQ(Theme::instance().success_color(), QColor("#6CCB5F"));
    Theme::instance().set_color_scheme(2);
    EXPECT_EQ(Theme::instance().success_color(), QColor("#0F7B0F"));
    Texts::instance().set_language(0);
}

TEST(SpaceExplanation, LinesInOrderWithTwoPixelGaps) {
    QmlWindow w(R"(
        id: host
        property space_plan_view space
        SpaceExplanation { objectName: 'explanation'; width: 400; space: host.space })");
    QQuickItem* explanation = w.item("explanation");
    // With a default plan no line applies, and the part must take no room at all, not even gaps.
    EXPECT_EQ(explanation->height(), 0);

    SpacePlanView space;
    // The first two lines appear because their amounts are given; the other four have flags of
    // their own. Together they show every line at once.
    space.removing_needs_text = "1.5 GB";
    space.reserve_room_text = "32.0 MB";
    space.keep_fits = true;
    space.solid_block = true;
    space.other_drive = true;
    space.no_release = true;
    w.window()->setProperty("space", QVariant::fromValue(space));
    w.settle();
    const char* lines[] = {"explanation_removing", "explanation_lower_reserve", "explanation_keep_fits", "explanation_solid_block",
                           "explanation_other_drive", "explanation_no_release"};
    // Adds up the expected position: each line starts where the one before ended plus 2. Order and
    // gaps are thus checked together, without fixed font heights.
    qreal y = 0;
    for (const char* line : lines) {
        QQuickItem* item = w.item(line);
        EXPECT_TRUE(item->isVisible()) << line;
        EXPECT_EQ(item->y(), y) << line;
        y += item->height() + 2;
    }
    // The sum has one gap too many after the last line, so 2 is taken off: the part ends with its
    // last line.
    EXPECT_EQ(explanation->height(), y - 2);
    // The named item is a loader-like holder, so the text is read from its `item`.
    QObject* first = w.item("explanation_removing")->property("item").value<QObject*>();
    EXPECT_EQ(first->property("text").toString(), "Removing the archive during extraction requires only 1.5 GB.");
    QObject* lower = w.item("explanation_lower_reserve")->property("item").value<QObject*>();
    EXPECT_EQ(lower->property("text").toString(), "To extract, lower Reserved space to 32.0 MB or less.");

    // Both are read before the flag changes, as the hidden line may lose its height and the next
    // one moves.
    const qreal keep_height = w.item("explanation_keep_fits")->height();
    const qreal solid_y = w.item("explanation_solid_block")->y();
    space.keep_fits = false;
    w.window()->setProperty("space", QVariant::fromValue(space));
    w.settle();
    EXPECT_FALSE(w.item("explanation_keep_fits")->isVisible());
    // The line below moves up by the hidden line's height and its gap. If only the height went, a
    // double gap of 4 would remain.
    EXPECT_EQ(w.item("explanation_solid_block")->y(), solid_y - keep_height - 2);
}

}  // namespace
}  // namespace vantrel::gui
