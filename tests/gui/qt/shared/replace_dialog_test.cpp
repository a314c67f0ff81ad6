/*
 * Drives the replace dialog in a real QML window and checks its geometry, texts, keys and answers,
 * then the plain records that QML and C++ share. Each dialog test builds its own window from the
 * `host` snippet, changes host properties, lets the window settle and reads back items by object
 * name or the host's counters. Answers travel from a button through the dialog's signal into the
 * host's `answers` list as pairs of choice number and tick. The texts' language and the
 * accessibility switch outlive a window, so a test that changes the language has to put it back.
 * The last tests need no dialog: they cover the number-to-choice mapping and the comparison that
 * decides whether a change is notified.
 */
#include "gui/qt/shared/shared_records.h"
#include "gui/qt/support/qml_fixture.h"
#include "gui/qt/shared/texts.h"

#include <QAccessible>
#include <QFont>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vantrel::gui {
namespace {

using testing::QmlWindow;

// A host that shows the dialog while `shown`, as the windows do, and records
// what it answers; a press that got through the backdrop counts in `behind`.
const char* host = R"(
    id: host
    property bool shown: true
    property string next_text: ''
    property var answers: []
    property int closes: 0
    property int behind: 0
    MouseArea { anchors.fill: parent; onPressed: host.behind += 1 }
    Loader {
        objectName: 'dialog_loader'
        anchors.fill: parent
        active: host.shown
        sourceComponent: ReplaceDialog {
            question_text: 'a.txt already exists in /home/a.'
            explanation_text: 'The file in the folder will be replaced.'
            next_files_text: host.next_text
            onAnswered: (choice, apply) => { host.answers = host.answers.concat([[choice, apply]]) }
            onClosed: host.closes += 1
        }
    })";

// Hidden items stay in childItems(), so the list's size would also count rows that take no space
// on screen.
int visible_children(QQuickItem* layout) {
    int count = 0;
    for (QQuickItem* child : layout->childItems()) count += child->isVisible() ? 1 : 0;
    return count;
}

// The card is 440 wide but leaves at least 16 on each side. At 600 it sits at (600 - 440) / 2 =
// 80; at 300 it shrinks to 300 - 32 = 268 and starts at 16; 472 is the exact point where both
// rules give 440 at 16.
TEST(ReplaceDialog, CardGeometry) {
    const struct {
        int width;
        qreal card_width;
        qreal card_x;
    } cases[] = {{600, 440, 80}, {300, 268, 16}, {472, 440, 16}};
    for (const auto& c : cases) {
        QmlWindow w(host, c.width, 400);
        QQuickItem* card = w.item("replace_dialog_card");
        QQuickItem* content = w.item("replace_dialog_content");
        EXPECT_EQ(card->width(), c.card_width) << c.width;
        EXPECT_EQ(card->x(), c.card_x) << c.width;
        EXPECT_EQ(content->x(), 20);
        // The content is inset by 20 on both sides, hence 40 off the card's width, whichever of
        // the two width rules set it.
        EXPECT_EQ(content->width(), c.card_width - 40);
        // The card's height follows the text, so the centre can fall between pixels; half a pixel
        // either way is accepted.
        EXPECT_NEAR(card->y(), (400 - card->height()) / 2, 0.5);
    }
    // The title at 15 px, the explanation at 12 px; the shadow 8 px down.
    QmlWindow shown(host, 600, 400);
    EXPECT_EQ(shown.item("replace_dialog_title")->property("font").value<QFont>().pixelSize(), 15);
    EXPECT_EQ(shown.item("replace_dialog_explanation")->property("font").value<QFont>().pixelSize(), 12);
    EXPECT_EQ(shown.item("replace_dialog_shadow")->y() - shown.item("replace_dialog_card")->y(), 8);
    // Lower than the card: still centred, overflowing above and below alike.
    QmlWindow low(host, 600, 80);
    QQuickItem* card = low.item("replace_dialog_card");
    // A negative y proves that the window really is lower than the card, so the centring check
    // after it covers the overflowing case and not the ordinary one.
    EXPECT_LT(card->y(), 0);
    EXPECT_NEAR(card->y(), (80 - card->height()) / 2, 0.5);
}

// Starts with an empty next text, where the box must be absent from the item tree and not just
// hidden, then sets the text on the live dialog. The card has to grow in place, without being
// shown again.
TEST(ReplaceDialog, ApplyToNextBoxExistsWhileFurtherConflictsAreAnnounced) {
    QmlWindow w(host);
    QQuickItem* content = w.item("replace_dialog_content");
    QQuickItem* card = w.item("replace_dialog_card");
    EXPECT_EQ(visible_children(content), 4);
    EXPECT_EQ(w.find("replace_dialog_apply_to_next_box"), nullptr);
    // Taken before the text is set, as the base for the growth check below.
    const qreal without = card->height();

    w.window()->setProperty("next_text", "Do the same for the next 3 files");
    w.settle();
    EXPECT_EQ(visible_children(content), 5);
    QQuickItem* box = w.item("replace_dialog_apply_to_next_box");
    // The fifth row adds its own height and one gap of 8 to the card. A gap left standing while
    // the box is absent would make the difference too small.
    EXPECT_NEAR(card->height(), without + box->height() + 8, 0.5);
    EXPECT_GE(box->height(), 18);
    // The box's own x is relative to its parent, so it is mapped to the card before being compared
    // with the inset of 20.
    EXPECT_EQ(box->mapToItem(card, QPointF(0, 0)).x(), 20);
    EXPECT_EQ(box->width(), card->width() - 40);
    QAccessible::setActive(true);
    EXPECT_EQ(testing::accessible_facts(box).role, QAccessible::CheckBox);
    EXPECT_EQ(testing::accessible_facts(box).name, "Do the same for the next 3 files");
}

// Choices arrive from QML as bare integers: 0 replaces, 1 skips and 2 keeps both, the same numbers
// that replace_choice_of accepts. The rows mix ticked and unticked so that a constant second value
// could not pass.
TEST(ReplaceDialog, AnswersCarryTheChoiceAndTheTick) {
    const struct {
        bool tick;
        const char* button;
        int choice;
    } cases[] = {{true, "replace_dialog_skip", 1}, {false, "replace_dialog_replace", 0},
                 {true, "replace_dialog_keep_both", 2}};
    for (const auto& c : cases) {
        // A fresh window for each row keeps `answers` empty at the start, so one click must leave
        // exactly one entry.
        QmlWindow w(host);
        w.window()->setProperty("next_text", "Do the same for the next 2 files");
        w.settle();
        if (c.tick) w.click(w.item("replace_dialog_apply_to_next_box"));
        w.click(w.item(c.button));
        const QVariantList answers = w.window()->property("answers").toList();
        // Stops the test here on a wrong count, since the lines below index the first entry.
        ASSERT_EQ(answers.size(), 1) << c.button;
        EXPECT_EQ(answers[0].toList()[0].toInt(), c.choice) << c.button;
        EXPECT_EQ(answers[0].toList()[1].toBool(), c.tick) << c.button;
    }
}

// Both ways out report a close and no answer. The host only counts closes and leaves `shown` true,
// so the dialog is still there for Escape after Cancel, and the count ends at 2.
TEST(ReplaceDialog, CancelAndEscapeAnswerNothing) {
    QmlWindow w(host);
    w.click(w.item("replace_dialog_cancel"));
    // The click on Cancel may have moved the focus, so it is put back on the dialog's focus scope
    // before Escape is sent.
    QMetaObject::invokeMethod(w.item("replace_dialog"), "take_focus");
    EXPECT_TRUE(w.item("replace_dialog_focus_scope")->hasActiveFocus());
    w.key(Qt::Key_Escape);
    EXPECT_EQ(w.window()->property("closes").toInt(), 2);
    EXPECT_TRUE(w.window()->property("answers").toList().isEmpty());
}

// Qt buttons press on Space only: Enter on a focused button must answer that
// button, never travel on as Replace.
TEST(ReplaceDialog, EnterOnAFocusedControlIsThatControls) {
    QmlWindow w(host);
    w.window()->setProperty("next_text", "Do the same for the next file");
    w.settle();
    QQuickItem* box = w.item("replace_dialog_apply_to_next_box");
    // With the box focused, Return must tick it. Were the key to travel on to the dialog, an
    // answer would show up in the list checked below.
    box->forceActiveFocus();
    w.key(Qt::Key_Return);
    EXPECT_TRUE(box->property("checked").toBool());
    EXPECT_TRUE(w.window()->property("answers").toList().isEmpty());
    w.item("replace_dialog_skip")->forceActiveFocus();
    // Key_Enter is the keypad's key and Key_Return the main one; the test uses one of each, so
    // both have to be handled.
    w.key(Qt::Key_Enter);
    const QVariantList answers = w.window()->property("answers").toList();
    ASSERT_EQ(answers.size(), 1);
    EXPECT_EQ(answers[0].toList()[0].toInt(), 1);
    // The tick made with Return above must reach the answer given by Skip, just as a tick made by
    // mouse does.
    EXPECT_TRUE(answers[0].toList()[1].toBool());
}

// The host's Loader destroys the dialog when `shown` goes false and builds a new one when it comes
// back, so the tick must not survive anywhere outside the dialog.
TEST(ReplaceDialog, ShowingAgainStartsUnticked) {
    QmlWindow w(host);
    w.window()->setProperty("next_text", "Do the same for the next file");
    w.settle();
    w.click(w.item("replace_dialog_apply_to_next_box"));
    EXPECT_TRUE(w.item("replace_dialog")->property("apply_to_next").toBool());
    w.window()->setProperty("shown", false);
    w.settle();
    w.window()->setProperty("shown", true);
    w.settle();
    // Items are looked up again after the second showing, because pointers to the first dialog's
    // items would dangle.
    EXPECT_FALSE(w.item("replace_dialog")->property("apply_to_next").toBool());
    EXPECT_FALSE(w.item("replace_dialog_apply_to_next_box")->property("checked").toBool());
}

// Presses the same point twice, first with the dialog shown and then without it. The second press
// is the control: it shows that the host's mouse area does get presses at (5, 5), so the earlier 0
// is the backdrop's doing.
TEST(ReplaceDialog, BackdropStopsPresses) {
    QmlWindow w(host);
    w.click(w.item("replace_dialog"), QPointF(5, 5));
    EXPECT_EQ(w.window()->property("behind").toInt(), 0);
    w.window()->setProperty("shown", false);
    w.settle();
    // Sent to the window itself, because the dialog item that took the first click no longer
    // exists.
    QTest::mouseClick(w.window(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_EQ(w.window()->property("behind").toInt(), 1);
}

TEST(ReplaceDialog, TextsInBothLanguages) {
    QmlWindow w(host);
    const struct {
        const char* name;
        const char* english;
        const char* thai;
    } cases[] = {{"replace_dialog_title", "Replace or skip files", "แทนที่หรือข้ามไฟล์"},
                 {"replace_dialog_cancel", "Cancel", "ยกเลิก"},
                 {"replace_dialog_keep_both", "Keep both", "เก็บทั้งสองไฟล์"},
                 {"replace_dialog_skip", "Skip", "ข้าม"},
                 {"replace_dialog_replace", "Replace", "แทนที่"}};
    QAccessible::setActive(true);
    // One window stays open across both languages, so the texts must change in place and not only
    // when the dialog is created.
    for (UiLanguage language : {ui_english, ui_thai}) {
        Texts::instance().set_language(language);
        w.settle();
        for (const auto& c : cases) {
            const QString expected = QString::fromUtf8(language == ui_thai ? c.thai : c.english);
            EXPECT_EQ(w.item(c.name)->property("text").toString(), expected);
            const auto facts = testing::accessible_facts(w.item(c.name));
            EXPECT_EQ(facts.name, expected) << c.name;
            // The title is the one entry read out as plain text; the other four are buttons.
            EXPECT_EQ(facts.role, std::string_view(c.name) == "replace_dialog_title" ? QAccessible::StaticText
                                                                                    : QAccessible::Button)
                << c.name;
        }
    }
    // The texts object is shared by the whole process, so later tests would otherwise start in
    // Thai.
    Texts::instance().set_language(ui_english);
}

// Integers from QML are not checked by any type, so a number outside 0 to 2 must give no choice
// instead of a cast to an invalid one. -1 and 3 are the nearest values on either side.
TEST(ReplaceChoice, OnlyTheThreeAnswersAreDecisions) {
    EXPECT_EQ(replace_choice_of(0), ReplaceChoice::Replace);
    EXPECT_EQ(replace_choice_of(1), ReplaceChoice::Skip);
    EXPECT_EQ(replace_choice_of(2), ReplaceChoice::KeepBoth);
    for (int other : {-1, 3, 100}) EXPECT_EQ(replace_choice_of(other), std::nullopt) << other;
}

TEST(SharedRecords, UsableFromQml) {
    // Declaring properties of the record types and reading the enum by name only compiles as QML
    // if both are registered. `defaults` then reads fields of records that nobody has set.
    QmlWindow w("property job_status_view job\n property space_plan_view plan\n"
                "property int skip: ReplaceChoice.Skip\n property int keep_both: ReplaceChoice.KeepBoth\n"
                "property bool defaults: job.phase === 0 && !plan.ready && plan.fill_fraction === 0");
    EXPECT_EQ(w.window()->property("skip").toInt(), 1);
    EXPECT_EQ(w.window()->property("keep_both").toInt(), 2);
    EXPECT_TRUE(w.window()->property("defaults").toBool());
    JobStatusView job;
    job.phase = 6;
    job.title = "Extraction complete";
    w.window()->setProperty("job", QVariant::fromValue(job));
    // The record goes into the QML property and back through QVariant, and the comparison shows
    // that nothing got lost on the way.
    EXPECT_EQ(w.window()->property("job").value<JobStatusView>(), job);
}

// Every field takes part in the comparison, so an equal assignment notifies nothing and any change does.
TEST(SharedRecords, FieldWiseEquality) {
    const JobStatusView base;
    int notified = 0;
    JobStatusView stored;
    // Both sides are default records, so the call returns false and must not run the callback;
    // `notified` is still 0 when the loop starts.
    EXPECT_FALSE(assign_if_changed(stored, base, [&] { ++notified; }));
    // The unary plus turns each lambda into a plain function pointer. Without it every lambda has
    // a type of its own and the list could not be deduced.
    const auto job_changes = {
        +[](JobStatusView& v) { v.size_text = "1 KB"; },    +[](JobStatusView& v) { v.summary_text = "x"; },
        +[](JobStatusView& v) { v.progress = 0.5F; },       +[](JobStatusView& v) { v.phase = 3; },
        +[](JobStatusView& v) { v.can_lower_reserve = true; }, +[](JobStatusView& v) { v.is_test = true; },
        +[](JobStatusView& v) { v.progress = std::numeric_limits<float>::quiet_NaN(); },
    };
    for (auto change : job_changes) {
        JobStatusView changed;
        change(changed);
        EXPECT_TRUE(assign_if_changed(stored, changed, [&] { ++notified; }));
        // Puts the default back, so each change is compared with the same base and not with the
        // one before it.
        stored = base;
    }
    // One notification for each change, NaN included: NaN differs from the stored 0, so it counts
    // as a change too.
    EXPECT_EQ(notified, static_cast<int>(job_changes.size()));
    SpacePlanView plan;
    plan.left_after_text = "1.0 GB";
    SpacePlanView same = plan;
    EXPECT_EQ(plan, same);
    same.ready = true;
    EXPECT_NE(plan, same);
    // Undoes the `ready` change first, so that the fill fraction alone makes the records differ.
    same = plan;
    same.fill_fraction = 0.25F;
    EXPECT_NE(plan, same);
}

}  // namespace
}  // namespace vantrel::gui
