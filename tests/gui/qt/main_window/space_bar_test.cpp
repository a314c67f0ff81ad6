// The main window's disk-space panel offscreen: the calculating and figures
// rows of the space bar, the legend's emphasis and warning, the ended job's
// dimming, and the path box's cut at its start.
#include "gui/qt/shared/shared_records.h"
#include "gui/qt/support/qml_fixture.h"
#include "gui/qt/shared/texts.h"
#include "gui/qt/appearance/theme.h"

#include <QAccessible>
#include <QColor>
#include <gtest/gtest.h>

namespace vantrel::gui {
namespace {

using testing::QmlWindow;

// Loads small QML hosts into a window, changes the host's properties from C++ and reads back the
// geometry, texts, colours and accessible data of the resulting items. The usual path is
// setProperty on the window, then settle, then lookups by object name, so that bindings and layout
// have caught up before anything is measured. Theme and Texts are single instances shared by the
// tests in the process, so a test that changes one sets it again before it ends. Pixel positions
// are checked as exact numbers, so a changed margin or gap in the QML must be matched here.
const char* bar_host = R"(
    id: host
    property space_plan_view space
    property bool ended: false
    SpaceBar { objectName: 'bar'; width: 260; space: host.space; job_ended: host.ended })";

// A plan that fits, with figures that agree: 10.0 GB less the 3.0 GB needed when the archive is
// kept leaves 7.0 GB, and 3.0 of 10.0 is the fill of 0.3. Tests take a copy and change the fields
// they are about.
SpacePlanView ready_plan() {
    SpacePlanView space;
    space.available_text = "10.0 GB";
    space.required_removed_text = "1.0 GB";
    space.required_kept_text = "3.0 GB";
    space.reserved_text = "2.0 GB";
    space.available_after_text = "7.0 GB";
    space.shortfall_text = "1.5 GB";
    space.fill_fraction = 0.3f;
    space.sufficient = true;
    space.ready = true;
    return space;
}

TEST(SpaceBar, CalculatingUntilThePlanIsReadyThenTheFigures) {
    QmlWindow w(bar_host);
    QQuickItem* bar = w.item("bar");
    QQuickItem* heading = w.item("space_bar_heading");
    EXPECT_EQ(heading->property("text").toString(), "Disk space");
    EXPECT_EQ(heading->x(), 16);
    EXPECT_EQ(heading->y(), 16);
    // The bar is 260 wide with a margin of 16 on both sides: 260 - 32 = 228.
    EXPECT_EQ(heading->width(), 228);
    EXPECT_EQ(heading->property("font").value<QFont>().weight(), QFont::DemiBold);
    EXPECT_EQ(w.find("space_figures_row")->isVisible(), false);
    // The figures row exists but is hidden, and its header cannot be found at all: the contents
    // are not created until the plan is ready.
    EXPECT_EQ(w.find("space_header"), nullptr);

    QQuickItem* calculating = w.item("space_calculating_row");
    EXPECT_EQ(calculating->x(), 16);
    EXPECT_EQ(calculating->y(), heading->y() + heading->height() + 6);
    QQuickItem* gauge = w.item("busy_spinner");
    QQuickItem* text = w.item("busy_label");
    EXPECT_EQ(gauge->x(), 0);
    EXPECT_EQ(gauge->width(), 16);
    EXPECT_EQ(gauge->height(), 16);
    // The spinner's 16 pixels plus a gap of 8.
    EXPECT_EQ(text->x(), 24);
    EXPECT_EQ(text->property("text").toString(), "Calculating…");
    // Accessibility is switched on by hand, as nothing else in the test asks for it.
    QAccessible::setActive(true);
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(gauge);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->role(), QAccessible::ProgressBar);
    EXPECT_EQ(face->text(QAccessible::Name), "Calculating…");
    // Heading, the gap of 6, the row, and 32 for the top and bottom margins of 16. The same sum is
    // repeated below with the figures row, so the hidden row must add no height in either state.
    EXPECT_EQ(bar->implicitHeight(), heading->height() + 6 + calculating->height() + 32);

    w.window()->setProperty("space", QVariant::fromValue(ready_plan()));
    w.settle();
    // The spinner is gone rather than merely hidden, so nothing keeps animating behind the
    // figures.
    EXPECT_EQ(w.find("busy_spinner"), nullptr);
    QQuickItem* figures = w.item("space_figures_row");
    EXPECT_EQ(figures->y(), heading->y() + heading->height() + 6);
    EXPECT_EQ(figures->x(), 16);
    EXPECT_EQ(figures->width(), 228);
    for (const char* part : {"space_header", "legend_available", "legend_required_removed", "legend_required_kept",
                             "legend_reserved", "legend_available_after", "space_meter"}) {
        EXPECT_EQ(w.item(part)->x(), 0) << part;
        EXPECT_EQ(w.item(part)->width(), 228) << part;
    }
    // ready_plan sets neither override_text nor removing_needs_text, so there is nothing to
    // explain.
    EXPECT_FALSE(w.item("space_explanation")->isVisible());
    EXPECT_EQ(bar->implicitHeight(), heading->height() + 6 + figures->height() + 32);
    EXPECT_EQ(w.item("space_meter")->height(), 6);

    // Back to a freshly opened archive.
    w.window()->setProperty("space", QVariant::fromValue(SpacePlanView{}));
    w.settle();
    EXPECT_EQ(w.find("space_header"), nullptr);
    EXPECT_TRUE(w.item("busy_label")->isVisible());
}

TEST(SpaceBar, LegendEmphasisWarningAndTheEndedJob) {
    const struct {
        const char* name;
        bool kept, sufficient, ended;
        const char* override_text;
        const char* after;
        // Kept apart from meter_warning because the two can differ: with a sentence in
        // override_text the meter still warns while the figure keeps its ordinary colour.
        bool after_warning;
        bool meter_warning;
    } cases[] = {
        {"fits, removed", false, true, false, "", "7.0 GB", false, false},
        {"fits, kept", true, true, false, "", "7.0 GB", false, false},
        {"short", false, false, false, "", "Not enough", true, true},
        // The sentence says why; the figure stays as recorded.
        {"short, with a sentence", false, false, false, "Cannot extract in place.", "7.0 GB", false, true},
        {"short, job ended", false, false, true, "", "Not enough", true, true},
    };
    for (const auto& c : cases) {
        // A new window for each row, so no property set for one case carries over into the next.
        QmlWindow w(bar_host);
        SpacePlanView space = ready_plan();
        space.archive_kept = c.kept;
        space.sufficient = c.sufficient;
        space.override_text = c.override_text;
        // Gives the explanation something to show even in the rows that fit. The two "Not enough"
        // rows then differ in ended alone, which ties the hidden explanation to the ended job.
        space.removing_needs_text = "1.0 GB";
        w.window()->setProperty("space", QVariant::fromValue(space));
        w.window()->setProperty("ended", c.ended);
        w.settle();
        // The legend rows use the same object name for their values, so the search is limited to
        // the children of the named entry.
        const auto value_of = [&](const char* entry) {
            for (QQuickItem* child : w.item(entry)->childItems())
                if (child->objectName() == "legend_value") return child;
            ADD_FAILURE() << "no value in " << entry;
            // The cast gives both returns the type QQuickItem*; with a bare nullptr the lambda's
            // return type could not be deduced.
            return static_cast<QQuickItem*>(nullptr);
        };
        const auto bold = [&](const char* entry) {
            return value_of(entry)->property("font").value<QFont>().weight() == QFont::DemiBold;
        };
        // Emphasis goes to one of the two required rows: the kept one when the archive is kept,
        // the removed one otherwise.
        EXPECT_EQ(bold("legend_required_removed"), !c.kept) << c.name;
        EXPECT_EQ(bold("legend_required_kept"), c.kept) << c.name;
        EXPECT_FALSE(bold("legend_available")) << c.name;
        QQuickItem* after = value_of("legend_available_after");
        EXPECT_EQ(after->property("text").toString(), c.after) << c.name;
        // Compares the outcome with a bool, so a missing warning and an unwanted one both fail.
        // The danger colour is expected to survive the end of the job, unlike the ordinary colour
        // checked next.
        EXPECT_EQ(after->property("color").value<QColor>() == Theme::instance().danger_color(), c.after_warning)
            << c.name;
        const QColor plain = c.ended ? Theme::instance().text_color() : Theme::instance().palette_foreground();
        EXPECT_EQ(value_of("legend_available")->property("color").value<QColor>(), plain) << c.name;
        QQuickItem* meter = w.item("space_meter");
        EXPECT_EQ(meter->opacity(), c.ended ? 0.5 : 1.0) << c.name;
        EXPECT_EQ(meter->childItems().at(0)->property("warning").toBool(), c.meter_warning) << c.name;
        // The ended job hides the explanation even with its flags set.
        EXPECT_EQ(w.item("space_explanation")->isVisible(), !c.ended) << c.name;
    }
}

TEST(SpaceBar, ThaiTextsAndThemeWithoutRebuilding) {
    // Set before the window is built, so the first texts are already Thai; the switch to 2 further
    // down tests a change while the window is open.
    Texts::instance().set_language(1);
    QmlWindow w(bar_host);
    EXPECT_EQ(w.item("space_bar_heading")->property("text").toString(), "พื้นที่ดิสก์");
    EXPECT_EQ(w.item("busy_label")->property("text").toString(), "กำลังคำนวณ…");
    w.window()->setProperty("space", QVariant::fromValue(ready_plan()));
    SpacePlanView short_plan = ready_plan();
    short_plan.sufficient = false;
    w.window()->setProperty("space", QVariant::fromValue(short_plan));
    w.settle();
    // This pointer is held across the language change below. Reading the new label through it
    // shows that the existing row was updated in place and not replaced.
    QQuickItem* after = w.item("legend_available_after");
    EXPECT_EQ(after->childItems().at(1)->property("text").toString(), "ไม่พอ");
    EXPECT_EQ(after->childItems().at(0)->property("text").toString(), "ว่างหลังแตกไฟล์");
    Texts::instance().set_language(2);
    EXPECT_EQ(after->childItems().at(0)->property("text").toString(), "Available after extraction");
    // Left on another language, later tests in the same process that expect "Disk space" could
    // fail.
    Texts::instance().set_language(0);

    for (const bool dark : {false, true}) {
        Theme::instance().set_color_scheme(dark ? 1 : 2);
        EXPECT_EQ(w.item("space_bar_heading")->property("color").value<QColor>(),
                  QColor(dark ? "#C9D2E0" : "#2B3445"));
    }
    // The loop ends on the dark scheme, so the light one is set again for the tests that follow.
    Theme::instance().set_color_scheme(2);
}

TEST(SpaceLegendRow, LongLabelWrapsAndTheValueStaysTopRight) {
    QmlWindow w(R"(
        SpaceLegendRow { objectName: 'row'; width: 160; value: '12.3 GB'
                         label: 'Required, archive removed during a long extraction' })");
    QQuickItem* row = w.item("row");
    QQuickItem* label = row->childItems().at(0);
    QQuickItem* value = row->childItems().at(1);
    EXPECT_EQ(value->y(), 0);
    EXPECT_EQ(value->x() + value->width(), 160);
    // The label gets what the value and a gap of 12 leave over: a value 48 wide would leave 160 -
    // 12 - 48 = 100.
    EXPECT_EQ(label->width(), 160 - 12 - value->width());
    // More than one and a half times the height of the one-line value means the label has wrapped
    // onto at least a second line.
    EXPECT_GT(label->height(), value->height() * 1.5);
    EXPECT_EQ(row->height(), label->height());
}

const char* path_host = R"(
    id: host
    property string path
    property real box_width: 200
    PathBox { objectName: 'box'; width: host.box_width; height: 30; text: host.path; label: 'Extract to' })";

TEST(PathBox, CutAtItsStartOnlyWhenWiderThanTheBox) {
    QmlWindow w(path_host);
    QQuickItem* box = w.item("box");
    QQuickItem* text = w.item("path_text");
    QQuickItem* area = w.item("path_area");
    EXPECT_FALSE(w.item("path_mark")->isVisible()) << "empty text";

    w.window()->setProperty("path", "/home/someone/Downloads/a rather long folder name/and its child");
    w.settle();
    const qreal natural = text->implicitWidth();
    // Guards the widths below, which are built from this number; a text that had not been laid out
    // would make them meaningless.
    ASSERT_GT(natural, 100);
    const struct {
        qreal width;
        bool cut;
    } cases[] = {{natural + 16, false}, {natural + 15, true}, {natural + 100, false}};
    for (const auto& c : cases) {
        w.window()->setProperty("box_width", c.width);
        w.settle();
        EXPECT_EQ(w.item("path_mark")->isVisible(), c.cut) << c.width;
        // Both ends are mapped into the box's coordinates, since the text's own x is relative to
        // its parent and would not show where it lands in the box.
        const QPointF start = text->mapToItem(box, QPointF(0, 0));
        const QPointF end = text->mapToItem(box, QPointF(text->width(), 0));
        if (c.cut) {
            EXPECT_EQ(w.item("path_mark")->x(), 8);
            EXPECT_EQ(area->x(), 20);
            EXPECT_DOUBLE_EQ(end.x(), box->width() - 8) << "the path's end shows";
            // At natural + 15 the end sits at natural + 7, so a text of its natural width starts
            // at 7, left of the area's edge at 20.
            EXPECT_LT(start.x(), 20) << "its start is hidden";
        } else {
            EXPECT_EQ(area->x(), 8);
            // A path that fits starts at the left padding even when the box has 100 pixels to
            // spare; it is not pushed to the right.
            EXPECT_EQ(start.x(), 8) << c.width;
        }
    }
}

// Plain text, not a field that would seem to take typing: no box is drawn,
// and assistive tools read the whole path as text.
TEST(PathBox, ReadsAsPlainText) {
    QmlWindow w(path_host);
    w.window()->setProperty("path", "/home/someone/a very long destination folder that cannot fit in the box");
    w.settle();
    QQuickItem* box = w.item("box");
    // QObject::property gives an invalid QVariant for a property that does not exist, so the box
    // cannot be a Rectangle, which has both of these.
    EXPECT_FALSE(box->property("color").isValid());
    EXPECT_FALSE(box->property("border").isValid());
    for (const bool dark : {false, true}) {
        Theme::instance().set_color_scheme(dark ? 1 : 2);
        // The colour belongs to the object held in path_mark's item property, not to path_mark
        // itself. It is fetched again for each scheme rather than kept from the previous pass.
        QQuickItem* mark = w.item("path_mark")->property("item").value<QQuickItem*>();
        EXPECT_EQ(mark->property("color").value<QColor>(), QColor(dark ? "#C9D2E0" : "#2B3445"));
    }
    Theme::instance().set_color_scheme(2);

    QAccessible::setActive(true);
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(box);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->role(), QAccessible::StaticText);
    EXPECT_FALSE(face->state().editable);
    // The whole path, although only its end shows.
    EXPECT_EQ(face->text(QAccessible::Name),
              "/home/someone/a very long destination folder that cannot fit in the box");
    // The label given in path_host arrives as the description, leaving the name free for the path.
    EXPECT_EQ(face->text(QAccessible::Description), "Extract to");
}

}  // namespace
}  // namespace vantrel::gui
