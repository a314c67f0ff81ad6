// The task window's parts offscreen: the action bar's buttons by phase, the
// message, the meter, the password dialog, and the window's rows by phase.
#include "gui/qt/shared/shared_records.h"
#include "gui/qt/support/qml_fixture.h"
#include "gui/qt/support/size_hint_warning.h"
#include "gui/qt/task_window/task_flow.h"
#include "gui/qt/task_window/task_window_state.h"
#include "gui/qt/shared/texts.h"
#include "gui/qt/appearance/theme.h"
#include "gui/qt/shared/ui_process.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTest>
#include <QtQuickTest/quicktest.h>
#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <limits>
#include <memory>

namespace vantrel::gui {
namespace {

using testing::QmlWindow;

// The other fields keep the record's own defaults, so a test sets by hand just those it is about.
// The tests below pass phases from 0 to 8, which fit the byte the phase is stored in.
JobStatusView status_of(int phase) {
    JobStatusView status;
    status.phase = static_cast<std::uint8_t>(phase);
    return status;
}

// What a status offers beside its phase, as the action bar's tables give it.
struct Offers {
    // The case tables fill these by position, so the order is part of the contract: {false, true,
    // true, false} means retry and a lower reserve are offered, but no folder and no restore.
    // Reordering them would still compile and silently change what the cases mean.
    bool has_folder, can_retry, can_lower_reserve, can_restore;
};

// Starts from the plain record for the phase and adds the offers. An empty reserve text is a case
// of its own: with can_lower_reserve set, the button then reads "Extract without a reserve", while
// "2.0 GB" gives "Extract with 2.0 GB reserved".
JobStatusView status_of(int phase, Offers offers, const char* reserve_text = "") {
    JobStatusView status = status_of(phase);
    status.has_folder = offers.has_folder;
    status.can_retry = offers.can_retry;
    status.can_lower_reserve = offers.can_lower_reserve;
    status.can_restore = offers.can_restore;
    status.reserve_text = reserve_text;
    return status;
}

// "text" or "text*" (primary), with "!" for a disabled button, left to right.
QStringList shown_buttons(const QmlWindow& w) {
    QStringList shown;
    // The result follows the order of this list, not positions measured on screen. A new slot has
    // to be added here, at its place in the row, before the tests can see its button.
    for (const char* slot : {"restore_button", "back_button", "close_button", "pause_button", "resume_button",
                             "retry_button", "reserve_button", "open_folder_button"}) {
        QQuickItem* loader = w.item(slot);
        // Each slot is a loader and the button is its item. Hidden slots are skipped before the
        // item is read, because a loader that has loaded nothing gives a null item and the
        // property reads below would use it unchecked.
        if (!loader->isVisible()) continue;
        QObject* button = loader->property("item").value<QObject*>();
        QString text = button->property("text").toString();
        // The star goes on before the exclamation mark, so a button that is both primary and
        // disabled would read "text*!".
        if (button->property("highlighted").toBool()) text += "*";
        if (!button->property("enabled").toBool()) text += "!";
        shown << text;
    }
    return shown;
}

// The host stands in for the window around the bar: the tests set st and standalone on it and read
// the two counters back. The reserve offer is tied to standalone, so one switch moves both, which
// is why phase 8 with standalone false shows no reserve button even when can_lower_reserve is set.
const char* bar_host = R"(
    id: host
    property job_status_view st
    property bool standalone: true
    property int resumes: 0
    property int closes: 0
    TaskActionBar {
        objectName: 'bar'
        width: 560
        status: host.st
        standalone: host.standalone
        reserve_offer_enabled: host.standalone
        onResume_requested: host.resumes += 1
        onClose_requested: host.closes += 1
    })";

// Checks the whole row at once, so a missing button, an extra one, a wrong label, a wrong default
// or a wrong enabled state each fail the same comparison.
TEST(TaskActionBar, ButtonsByPhaseAndHost) {
    struct Case {
        int phase;
        bool standalone;
        Offers offers;
        const char* reserve_text;
        QStringList expected;
    };
    // The same offer can be worded by phase: can_retry gives "Retry" in phase 7 and "Check again"
    // in phase 8. The standalone flag changes the leaving button too: phase 5 has "Close" when
    // standalone and "Back" otherwise, and phase 6 with a folder drops it when not standalone.
    const Case cases[] = {
        {0, true, {false, false, false, false}, "", {"Close"}},
        {1, true, {false, false, false, false}, "", {"Cancel"}},
        {2, true, {false, false, false, false}, "", {"Cancel"}},
        {3, true, {false, false, false, false}, "", {"Pause"}},
        {4, true, {false, false, false, false}, "", {"Pausing…!"}},
        {5, true, {false, false, false, false}, "", {"Close", "Resume*"}},
        {6, true, {true, false, false, false}, "", {"Close", "Open folder*"}},
        // Where the job did not finish, or left no folder, Close is the default:
        // it changes nothing.
        {6, true, {false, false, false, false}, "", {"Close*"}},
        {7, true, {false, false, false, false}, "", {"Close*"}},
        {8, true, {false, false, false, false}, "", {"Close*"}},
        {8, true, {false, false, true, false}, "", {"Close*", "Extract without a reserve"}},
        {7, true, {false, true, false, false}, "", {"Close*", "Retry"}},
        {8, true, {false, true, true, false}, "", {"Close*", "Check again", "Extract without a reserve"}},
        {8, true, {false, true, true, false}, "2.0 GB", {"Close*", "Check again", "Extract with 2.0 GB reserved"}},
        {5, true, {false, false, false, true}, "", {"Restore archive", "Close", "Resume*"}},
        {1, false, {false, false, false, false}, "", {}},
        {5, false, {false, false, false, false}, "", {"Back", "Resume*"}},
        {6, false, {true, false, false, false}, "", {"Open folder*"}},
        {6, false, {false, false, false, false}, "", {"Back*"}},
        {8, false, {false, true, true, false}, "", {"Back*", "Check again"}},
    };
    for (const Case& c : cases) {
        // A new window for each case, so that a button or a focus left from the phase before
        // cannot influence the result.
        QmlWindow w(bar_host);
        w.window()->setProperty("standalone", c.standalone);
        w.window()->setProperty("st", QVariant::fromValue(status_of(c.phase, c.offers, c.reserve_text)));
        w.settle();
        EXPECT_EQ(shown_buttons(w), c.expected) << "phase " << c.phase << " standalone " << c.standalone;
        // A bar with no buttons must also ask for no room, or the layout around it would keep an
        // empty strip.
        if (c.expected.isEmpty()) {
            EXPECT_EQ(w.item("bar")->implicitWidth(), 0);
            EXPECT_EQ(w.item("bar")->implicitHeight(), 0);
        }
    }
}

// Phases 3 and 4 share one slot. The test keeps the button's address across the change to prove
// that the same object is relabelled and disabled, not replaced by a new one, which would lose its
// focus and its place.
TEST(TaskActionBar, PauseTurnsIntoPausingInPlaceAndRetryResumes) {
    QmlWindow w(bar_host);
    w.window()->setProperty("st", QVariant::fromValue(status_of(3)));
    w.settle();
    QObject* pause = w.item("pause_button")->property("item").value<QObject*>();
    w.window()->setProperty("st", QVariant::fromValue(status_of(4)));
    w.settle();
    EXPECT_EQ(w.item("pause_button")->property("item").value<QObject*>(), pause);
    EXPECT_EQ(shown_buttons(w), QStringList{"Pausing…!"});

    // Retry has no signal of its own in this host: its click is expected to arrive as
    // resume_requested, so the resume counter goes to 1. The status is not changed between the two
    // clicks, so the close button is still there for the second.
    JobStatusView failed = status_of(7);
    failed.can_retry = true;
    w.window()->setProperty("st", QVariant::fromValue(failed));
    w.settle();
    w.click(w.item("retry_button"));
    w.click(w.item("close_button"));
    EXPECT_EQ(w.window()->property("resumes").toInt(), 1);
    EXPECT_EQ(w.window()->property("closes").toInt(), 1);
}

// Enter on a focused bar button presses that button, as Space does; a press
// through accessibility does too.
TEST(TaskActionBar, EnterAndAccessiblePressActOnTheFocusedButton) {
    // Accessibility is switched on by hand, since no screen reader asks for it here, and before
    // the window is built, so the items are created with it already active.
    QAccessible::setActive(true);
    const struct {
        int phase;
        const char* slot;
        const char* counter;
        bool through_accessibility;
    } cases[] = {
        {5, "resume_button", "resumes", false},
        {7, "close_button", "closes", false},
        {5, "resume_button", "resumes", true},
    };
    for (const auto& c : cases) {
        QmlWindow w(bar_host);
        w.window()->setProperty("st", QVariant::fromValue(status_of(c.phase)));
        w.settle();
        // The focus and the press belong to the button inside the slot; the loader around it is
        // just a container.
        auto* button = w.item(c.slot)->property("item").value<QQuickItem*>();
        ASSERT_NE(button, nullptr) << c.slot;
        if (c.through_accessibility) {
            QAccessibleInterface* face = QAccessible::queryAccessibleInterface(button);
            ASSERT_NE(face, nullptr);
            ASSERT_NE(face->actionInterface(), nullptr);
            // This takes the path a screen reader takes: it needs neither the focus nor a key
            // event, so it shows that the press action itself is wired to the button.
            face->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        } else {
            button->forceActiveFocus();
            QTest::keyClick(w.window(), Qt::Key_Return);
        }
        w.settle();
        // Exactly 1 also catches a press that is handled twice, for example once by the button and
        // once more by a handler around it.
        EXPECT_EQ(w.window()->property(c.counter).toInt(), 1) << c.slot << " " << c.through_accessibility;
    }
}

// Return presses the button the bar draws as the default: the focus goes to
// the primary button shown, else to the first usable one.
TEST(TaskActionBar, TheFocusGoesToThePrimaryButtonElseTheFirst) {
    // Where a primary button is shown it wins even if it is not first: phase 5 with can_restore
    // lists "Restore archive" and then "Resume*", and Resume gets the focus. Phase 3 has no
    // primary, so the first usable one, "Restore archive", takes it. In phase 4 without standalone
    // nothing usable is left, so the call must report false.
    const struct {
        int phase;
        bool standalone;
        Offers offers;
        const char* focused;  // empty: no button takes it
    } cases[] = {
        {5, true, {false, false, false, true}, "Resume"},
        {5, false, {false, false, false, true}, "Resume"},
        {6, true, {true, false, false, false}, "Open folder"},
        {6, false, {false, false, false, false}, "Back"},
        {7, true, {false, true, false, false}, "Close"},
        {8, true, {false, true, true, false}, "Close"},
        {8, false, {false, true, true, false}, "Back"},
        {1, true, {false, false, false, false}, "Cancel"},
        {3, false, {false, false, false, true}, "Restore archive"},
        {4, false, {false, false, false, false}, ""},
    };
    for (const auto& c : cases) {
        QmlWindow w(bar_host);
        w.window()->setProperty("standalone", c.standalone);
        w.window()->setProperty("st", QVariant::fromValue(status_of(c.phase, c.offers)));
        w.settle();
        // A QML function without declared types hands its result back as a QVariant, so the return
        // argument must be one too; the bool is taken out of it afterwards.
        QVariant returned;
        QMetaObject::invokeMethod(w.item("bar"), "focus_default", Q_RETURN_ARG(QVariant, returned));
        const bool took = returned.toBool();
        QQuickItem* focused = w.window()->activeFocusItem();
        // The focused item is read only when the bar says it took the focus. Otherwise an item
        // elsewhere in the window that happens to hold it could be mistaken for the bar's choice.
        const QString text = took && focused ? focused->property("text").toString() : QString();
        EXPECT_EQ(text, QString(c.focused)) << "phase " << c.phase << (c.standalone ? " task window" : " main window");
        // The ring shows where Return goes.
        if (took) {
            // Qt Quick Controls set visualFocus only for focus given with a keyboard reason such
            // as Tab or a shortcut. Plain focus would make Return work but draw no ring, and this
            // line would fail.
            EXPECT_TRUE(focused->property("visualFocus").toBool()) << c.focused;
        }
    }
}

// Checks that the labels come from the chosen language and that the reserve text is set inside the
// Thai phrase instead of being appended to it.
TEST(TaskActionBar, ThaiTexts) {
    Texts::instance().set_language(1);
    QmlWindow w(bar_host);
    JobStatusView status = status_of(8);
    status.can_retry = true;
    status.can_lower_reserve = true;
    status.reserve_text = "2.0 GB";
    w.window()->setProperty("st", QVariant::fromValue(status));
    w.settle();
    EXPECT_EQ(shown_buttons(w), (QStringList{"ปิด*", "ตรวจอีกครั้ง", "แตกไฟล์โดยสำรอง 2.0 GB"}));
    // The texts are one object shared by the whole process, so English has to be put back here;
    // the tests that run later in the same program compare English labels.
    Texts::instance().set_language(0);
}

// The summary is joined to the message with a space and closed with a full stop: "Done." and "2
// entries were not extracted" give "Done. 2 entries were not extracted." Without a summary the
// message is shown as it is, with no stop added. With an empty message the joining space stays,
// hence " skipped.". Phases 7 and 8 use the error colour, 1 and 6 do not.
TEST(TaskMessagePart, TextAndColour) {
    const struct {
        int phase;
        const char* message;
        const char* summary;
        const char* shown;
        bool error_colour;
    } cases[] = {
        {6, "All entries were extracted", "", "All entries were extracted", false},
        {6, "Done.", "2 entries were not extracted", "Done. 2 entries were not extracted.", false},
        {6, "", "skipped", " skipped.", false},
        {7, "Extraction failed.", "", "Extraction failed.", true},
        {8, "x", "", "x", true},
        {1, "x", "", "x", false},
    };
    for (const auto& c : cases) {
        QmlWindow w(R"(
            id: host
            property job_status_view st
            TaskMessagePart { width: 400; status: host.st })");
        JobStatusView status = status_of(c.phase);
        status.message = c.message;
        status.summary_text = c.summary;
        w.window()->setProperty("st", QVariant::fromValue(status));
        w.settle();
        QQuickItem* text = w.item("message_text");
        EXPECT_EQ(text->property("text").toString().toStdString(), c.shown) << c.phase;
        const QColor colour = text->property("color").value<QColor>();
        // Comparing two truth values tests both directions: the error colour must be there in the
        // failed phases and must be absent in the others.
        EXPECT_EQ(colour == Theme::instance().danger_color(), c.error_colour) << c.phase;
        EXPECT_FALSE(w.find("message_note")->isVisible());
    }
}

// On a meter 300 wide, 0.5 fills 150 and 1.5 is cut to the full 300. A tiny share keeps a visible
// stub: 0.0004 would be 0.12 wide but is drawn 6 wide. Zero, negative values and NaN draw nothing,
// so a fraction computed from a total of 0 cannot leave a stray fill.
TEST(MeterBar, FillOfTheFraction) {
    const struct {
        double fraction;
        qreal fill;
    } cases[] = {{0, 0}, {-0.5, 0}, {0.0004, 6}, {0.5, 150}, {1.5, 300},
                 {std::numeric_limits<double>::quiet_NaN(), 0}};
    for (const auto& c : cases) {
        QmlWindow w(R"(
            id: host
            property real f: 0
            MeterBar { width: 300; fraction: host.f })");
        w.window()->setProperty("f", c.fraction);
        w.settle();
        QQuickItem* fill = w.item("meter_fill");
        // A hidden fill counts as width 0, so the meter may either hide it or shrink it to
        // nothing.
        EXPECT_EQ(fill->isVisible() ? fill->width() : 0, c.fill) << c.fraction;
    }
}

// The keys go to the window, which passes them to the item that has the focus, so the field must
// be focused first. One key is sent per byte, which limits the text to ASCII.
void type_text(const QmlWindow& w, const char* text) {
    for (const char* c = text; *c; ++c) QTest::keyClick(w.window(), *c);
    w.settle();
}

// The value is the fraction from 0 to 1 as it is, not clamped; the value
// text (AT-SPI's description) is the rounded percentage.
TEST(TaskProgressPart, AccessibleValueIsTheFractionAndItsPercentage) {
    // Accessibility has to be active before the window exists, as the test asks for the meter's
    // interface right after the first layout.
    QAccessible::setActive(true);
    const struct {
        // The pairs around the half show rounding instead of cutting: 0.574 gives 57 but 0.576
        // gives 58, and 0.004 gives 0 but 0.006 gives 1. The 1.5 row shows that neither the value
        // nor the percentage is clamped, although the reported maximum stays 1.
        double progress;
        int percent;
    } cases[] = {{0, 0}, {0.374, 37}, {1.5, 150}, {0.004, 0}, {0.006, 1}, {0.574, 57}, {0.576, 58}, {1, 100}};
    for (const auto& c : cases) {
        QmlWindow w(R"(
            id: host
            property job_status_view st
            TaskProgressPart { width: 300; status: host.st })");
        JobStatusView status = status_of(3);
        // The record holds a float, so 0.374 comes back slightly off the double in the table; that
        // is why the value is compared below with a tolerance of 1e-6, while the percentage must
        // match exactly.
        status.progress = static_cast<float>(c.progress);
        status.size_text = "1.0 MB of 2.0 MB";
        w.window()->setProperty("st", QVariant::fromValue(status));
        w.settle();
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(w.item("progress_meter"));
        ASSERT_NE(face, nullptr);
        EXPECT_EQ(face->role(), QAccessible::ProgressBar);
        EXPECT_EQ(face->text(QAccessible::Name), "1.0 MB of 2.0 MB");
        QAccessibleValueInterface* value = face->valueInterface();
        ASSERT_NE(value, nullptr);
        EXPECT_NEAR(value->currentValue().toDouble(), c.progress, 1e-6) << c.progress;
        EXPECT_EQ(face->text(QAccessible::Description), QString::number(c.percent) + " %") << c.progress;
        EXPECT_EQ(value->maximumValue().toDouble(), 1.0);
        EXPECT_EQ(value->minimumValue().toDouble(), 0.0);
    }
}

// The loader lets a test close and reopen the dialog through shown, each time building a new one
// with the current wrong flag. Answers are gathered in a list, not just counted, so that the
// submitted text and its order can be checked, an empty password included.
const char* password_host = R"(
    id: host
    property bool shown: true
    property bool wrong: false
    property var answers: []
    property int cancels: 0
    Loader {
        anchors.fill: parent
        active: host.shown
        sourceComponent: PasswordDialog {
            archive_name: 'locked.zip'
            was_wrong: host.wrong
            onSubmitted: (password) => { host.answers = host.answers.concat([password]) }
            onCancelled: host.cancels += 1
            Component.onCompleted: take_focus()
        }
    })";

// The field keeps its text after a submit, so Return and then OK deliver "s3cret" twice. An empty
// field may be submitted as well and arrives as an empty string, which makes the third answer.
TEST(PasswordDialog, EnterAndOkSubmitTheFieldEscapeCancels) {
    QmlWindow w(password_host);
    QQuickItem* field = w.item("password_dialog_field");
    EXPECT_TRUE(field->hasActiveFocus());
    type_text(w, "s3cret");
    w.key(Qt::Key_Return);
    w.click(w.item("password_dialog_ok"));
    field->setProperty("text", "");
    w.click(w.item("password_dialog_ok"));
    EXPECT_EQ(w.window()->property("answers").toStringList(), (QStringList{"s3cret", "s3cret", ""}));

    // Escape must cancel from the field and from both buttons, one cancel for each. The dialog
    // stays open here because the host merely counts the signal and leaves shown as it is.
    for (const char* focus : {"password_dialog_field", "password_dialog_cancel", "password_dialog_ok"}) {
        w.item(focus)->forceActiveFocus();
        w.key(Qt::Key_Escape);
    }
    EXPECT_EQ(w.window()->property("cancels").toInt(), 3);
    // Return on the focused Cancel button presses that button and does not submit the field: the
    // cancels go from 3 to 4 while the answers stay at 3.
    w.item("password_dialog_cancel")->forceActiveFocus();
    w.key(Qt::Key_Return);
    EXPECT_EQ(w.window()->property("cancels").toInt(), 4);
    EXPECT_EQ(w.window()->property("answers").toStringList().size(), 3);
}

// The card is 380 wide where there is room and otherwise 32 narrower than the window. At 412 both
// rules meet, as 412 - 32 = 380; at 300 the card is 268.
TEST(PasswordDialog, CardWidthAndWrongLine) {
    const struct {
        int width;
        qreal card;
    } cases[] = {{600, 380}, {412, 380}, {300, 268}};
    for (const auto& c : cases) {
        QmlWindow w(password_host, c.width, 400);
        EXPECT_EQ(w.item("password_dialog_card")->width(), c.card) << c.width;
    }
    QmlWindow w(password_host);
    QQuickItem* card = w.item("password_dialog_card");
    const qreal height = card->height();
    const qreal y = card->y();
    QObject* dialog = w.item("password_dialog");
    dialog->setProperty("was_wrong", true);
    w.settle();
    QQuickItem* wrong = w.item("password_dialog_wrong");
    EXPECT_NEAR(card->height(), height + wrong->height() + 10, 0.5);
    EXPECT_NEAR(card->y(), y - (wrong->height() + 10) / 2, 0.5);
}

// The error is an alert, so a reader speaks it as it shows, and the field
// names it, so it is read again with the field.
TEST(PasswordDialog, TheErrorIsAnAlertAndTheFieldsDescription) {
    QAccessible::setActive(true);
    QmlWindow w(password_host);
    QAccessibleInterface* field = QAccessible::queryAccessibleInterface(w.item("password_dialog_field"));
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text(QAccessible::Description), "Password");
    // A retry is a new dialog that starts with the error, as the hosts show it.
    w.window()->setProperty("shown", false);
    // Settling here lets the first dialog go before the flag changes, so the error shown next
    // belongs to the new dialog from its start.
    w.settle();
    w.window()->setProperty("wrong", true);
    w.window()->setProperty("shown", true);
    w.settle();
    // The earlier interface belonged to the field of the closed dialog, so it has to be asked for
    // again.
    field = QAccessible::queryAccessibleInterface(w.item("password_dialog_field"));
    // The named item is a loader; the alert role sits on the line it loads, so that inner item is
    // the one to query.
    QQuickItem* line = qobject_cast<QQuickItem*>(w.item("password_dialog_wrong")->property("item").value<QObject*>());
    ASSERT_NE(line, nullptr);
    QAccessibleInterface* alert = QAccessible::queryAccessibleInterface(line);
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->role(), QAccessible::AlertMessage);
    EXPECT_EQ(alert->text(QAccessible::Name), "Incorrect password.");
    EXPECT_FALSE(alert->state().invisible);
    EXPECT_EQ(field->text(QAccessible::Description), "Incorrect password.");
    // The language changes the placeholder; the error stays the description.
    Texts::instance().set_language(1);
    // The field's description must follow the new language while the error is up, rather than fall
    // back to the placeholder.
    w.settle();
    EXPECT_EQ(field->text(QAccessible::Description), QString::fromUtf8("รหัสผ่านไม่ถูกต้อง"));
    Texts::instance().set_language(0);
    // Clearing the flag gives the field its plain description back, so an error that has gone is
    // not read out any more.
    w.item("password_dialog")->setProperty("was_wrong", false);
    w.settle();
    EXPECT_EQ(field->text(QAccessible::Description), "Password");
}

TEST(PasswordDialog, FreshFieldEachTimeAndNoPasswordInAccessibility) {
    QAccessible::setActive(true);
    QmlWindow w(password_host);
    type_text(w, "hunter2");
    QQuickItem* field = w.item("password_dialog_field");
    QAccessibleInterface* access = QAccessible::queryAccessibleInterface(field);
    ASSERT_NE(access, nullptr);
    EXPECT_EQ(access->role(), QAccessible::EditableText);
    // This state tells assistive tools that the content is secret; the loop below then checks that
    // no text the field offers through accessibility holds what was typed.
    EXPECT_TRUE(access->state().passwordEdit);
    for (QAccessible::Text kind : {QAccessible::Value, QAccessible::Name, QAccessible::Description}) {
        EXPECT_FALSE(access->text(kind).contains("hunter2")) << kind;
    }

    // The dialog is closed, settled and opened again, so the second is built from nothing. The
    // field is looked up anew because the old pointer belongs to the first dialog.
    w.window()->setProperty("shown", false);
    w.settle();
    w.window()->setProperty("shown", true);
    w.settle();
    field = w.item("password_dialog_field");
    EXPECT_EQ(field->property("text").toString(), "");
    EXPECT_TRUE(field->hasActiveFocus());
}

// Enter answers Replace only where no control takes it: on the key scope,
// also after a press beside the card took the focus back.
TEST(ReplaceDialogKeys, EnterOnTheScopeAnswersReplace) {
    // Each answer is wrapped in two lists since concat unpacks one level: with a single pair of
    // brackets the choice and the flag would land as two separate entries and the count below
    // would be 2.
    QmlWindow w(R"(
        id: host
        property var answers: []
        ReplaceDialog {
            anchors.fill: parent
            next_files_text: 'Do the same for the next file'
            onAnswered: (choice, apply) => { host.answers = host.answers.concat([[choice, apply]]) }
            Component.onCompleted: take_focus()
        })");
    w.click(w.item("replace_dialog_apply_to_next_box"));
    // The focus is first put on Skip on purpose. If the press on the backdrop did not take it back
    // to the key scope, Return would press Skip and answer 1 instead of 0.
    w.item("replace_dialog_skip")->forceActiveFocus();
    w.click(w.item("replace_dialog_backdrop"), QPointF(5, 5));
    EXPECT_TRUE(w.item("replace_dialog_key_sink")->hasActiveFocus());
    w.key(Qt::Key_Return);
    const QVariantList answers = w.window()->property("answers").toList();
    ASSERT_EQ(answers.size(), 1);
    EXPECT_EQ(answers[0].toList()[0].toInt(), 0);
    // The box ticked at the start must come along with the answer, although the focus has moved
    // twice since then.
    EXPECT_TRUE(answers[0].toList()[1].toBool());
}

// A press outside the card neither closes the dialog nor cancels it: the one cancel counted at the
// end comes from Escape. The focus moves to the key sink, without which Escape would have no
// receiver inside the dialog.
TEST(PasswordDialog, PressBesideTheCardKeepsItOpenAndEscapeCancels) {
    QmlWindow w(password_host);
    w.click(w.item("password_dialog_backdrop"), QPointF(5, 5));
    EXPECT_NE(w.find("password_dialog"), nullptr);
    EXPECT_TRUE(w.item("password_dialog_key_sink")->hasActiveFocus());
    w.key(Qt::Key_Escape);
    EXPECT_EQ(w.window()->property("cancels").toInt(), 1);
}

// The task window on its state object.
class TaskWindowTest : public ::testing::Test {
protected:
    // A constructor cannot use the ASSERT macros, so a failed creation is recorded and the window
    // stays null. That failure does not stop the test body from running, which is why some tests
    // begin by asserting the window.
    TaskWindowTest() {
        prepare_engine(engine);
        Result<QQuickWindow*> created = create_task_window(engine, state);
        if (!created.ok()) {
            ADD_FAILURE() << created.error().full_text();
            return;
        }
        window.reset(*created);
        window->show();
        // Focus and layout checks need a window that is really on the platform, so the test waits
        // until it has been exposed.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    void settle() const {
        // One round can set off the next: a changed status switches a loader, which changes the
        // layout, which then needs another polish. Deferred deletions are sent by hand because
        // processEvents does not run them when no event loop is running, and closed dialogs would
        // otherwise still be found by name.
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QQuickTest::qWaitForPolish(window.get());
        }
    }
    // Gives null when no item has that object name, as for a dialog that is not open; callers that
    // cannot rule this out must check before using it.
    QQuickItem* item(const char* name) const { return window->findChild<QQuickItem*>(name); }
    // The names come back in the order of this list, so the expected lists have to keep the same
    // order.
    QStringList rows() const {
        QStringList shown;
        for (const char* row : {"task_preparing_row", "task_progress_row", "task_space_status_row",
                                "task_reserve_note", "task_message_row", "task_open_folder_note",
                                "task_explanation_row"}) {
            if (item(row)->isVisible()) shown << row;
        }
        return shown;
    }

    // Members are destroyed in reverse order, and the tests rely on it: the window goes first,
    // while the state it is bound to and the engine that runs it still exist. The filter is
    // declared first so that it covers the creation and the destruction of the others.
    testing::SizeHintWarningFilter size_hints;
    QQmlEngine engine;
    TaskWindowState state;
    std::unique_ptr<QQuickWindow> window;
};

// One window goes through the phases in turn, so each step also proves that the rows of the phase
// before have gone. Phase 8 is the one listed without the message row: the space status, the
// reserve note and the explanation take its place.
TEST_F(TaskWindowTest, RowsByPhase) {
    const struct {
        int phase;
        QStringList rows;
    } cases[] = {
        {0, {"task_message_row"}},
        {1, {"task_preparing_row", "task_message_row"}},
        {2, {"task_progress_row", "task_message_row"}},
        {5, {"task_progress_row", "task_message_row"}},
        {6, {"task_message_row"}},
        {7, {"task_message_row"}},
        {8, {"task_space_status_row", "task_reserve_note", "task_explanation_row"}},
    };
    for (const auto& c : cases) {
        state.set_status(status_of(c.phase));
        settle();
        EXPECT_EQ(rows(), c.rows) << c.phase;
    }
    // Open folder that found no file manager says so under the message.
    state.set_status(status_of(6));
    state.set_open_folder_note("The folder cannot be opened: no file manager is installed. The files are in /a.");
    settle();
    EXPECT_EQ(rows(), (QStringList{"task_message_row", "task_open_folder_note"}));
}

// The preparing gauge reads as a progress bar named by what is being done,
// and follows that text: busy with no value (a range of nothing) while no
// share is known, else that share from 0 to 1, its percentage the value text.
// While busy its value text says the work is under way.
TEST_F(TaskWindowTest, PreparingGaugeIsAProgressBarWithItsKnownShare) {
    QAccessible::setActive(true);
    struct Case {
        const char* activity;
        float fraction;
        double value;
        double maximum;
        const char* said;
    };
    // A fraction of -1 stands for an unknown share and must give the range 0 to 0; 0.87 gives a
    // value of 0.87 out of 1 and "87 %". The second case has a Thai activity while the interface
    // is in English, which shows that the name is taken from the status and the value text from
    // the interface language.
    for (const Case& c : {Case{"Checking disk space\u2026", -1, 0, 0, "In progress"},
                          Case{"\u0e01\u0e33\u0e25\u0e31\u0e07\u0e15\u0e23\u0e27\u0e08", -1, 0, 0, "In progress"},
                          Case{"Reading archive\u2026 87%", 0.87f, 0.87, 1, "87 %"}}) {
        JobStatusView status = status_of(1);
        status.activity_text = QString::fromUtf8(c.activity);
        status.activity_fraction = c.fraction;
        state.set_status(status);
        settle();
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(item("gauge_indicator"));
        ASSERT_NE(face, nullptr);
        EXPECT_EQ(face->role(), QAccessible::ProgressBar);
        EXPECT_EQ(face->text(QAccessible::Name), QString::fromUtf8(c.activity));
        QAccessibleValueInterface* value = face->valueInterface();
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(value->minimumValue().toDouble(), 0);
        EXPECT_EQ(value->maximumValue().toDouble(), c.maximum) << c.activity;
        // The share is held as a float, so 0.87f differs a little from the double 0.87 and needs
        // the tolerance.
        EXPECT_NEAR(value->currentValue().toDouble(), c.value, 1e-6) << c.activity;
        EXPECT_EQ(face->state().busy, c.fraction < 0) << c.activity;
        EXPECT_EQ(face->text(QAccessible::Value), c.said) << c.activity;
        EXPECT_EQ(face->text(QAccessible::Description), c.said) << c.activity;
    }
    // A fresh record for phase 1 drops the 87 % share, so the gauge is busy again. The language is
    // changed after that, with the gauge on show, so the value text has to follow without being
    // rebuilt by the test.
    state.set_status(status_of(1));
    Texts::instance().set_language(1);
    settle();
    EXPECT_EQ(QAccessible::queryAccessibleInterface(item("gauge_indicator"))->text(QAccessible::Description),
              QString::fromUtf8("กำลังดำเนินการ"));
    Texts::instance().set_language(0);
}

// The expected places follow from a 480 by 270 window with a margin of 20: rows are 480 - 2 * 20 =
// 440 wide and start at 20, the bar's right edge lies at 480 - 20 = 460 and its bottom at 270 - 20
// = 250.
TEST_F(TaskWindowTest, SizeTitleAndPlacement) {
    ASSERT_TRUE(window);
    EXPECT_EQ(window->width(), 480);
    EXPECT_EQ(window->height(), 270);
    EXPECT_EQ(window->minimumWidth(), 420);
    JobStatusView status = status_of(3);
    status.title = "Extracting game.zip";
    status.size_text = "1.0 MB of 2.0 MB";
    state.set_status(status);
    settle();
    EXPECT_EQ(window->title(), "Extracting game.zip");
    for (const char* row : {"task_header", "task_progress_row", "task_message_row"}) {
        QQuickItem* placed = item(row);
        EXPECT_EQ(placed->mapToScene(QPointF(0, 0)).x(), 20) << row;
        EXPECT_EQ(placed->width(), 440) << row;
    }
    // Right-aligned at its own width, 20 px above the bottom.
    QQuickItem* bar = item("task_action_bar");
    EXPECT_NEAR(bar->mapToScene(QPointF(0, bar->height())).y(), 250, 0.5);
    EXPECT_EQ(bar->width(), bar->implicitWidth());
    EXPECT_NEAR(bar->mapToScene(QPointF(bar->width(), 0)).x(), 460, 0.5);
}

// Rows coming and going resize the window to fit them, until the user has
// sized it himself: his height then stays unless the rows need more.
TEST_F(TaskWindowTest, AHeightTheUserChoseOutlivesRowChanges) {
    ASSERT_TRUE(window);
    state.set_status(status_of(8));
    settle();
    // Phase 8 shows more rows and may need more than the default height, depending on the font, so
    // the expected height is taken from the window's own minimum instead of a fixed number.
    const int tall = std::max(270, window->minimumHeight());
    EXPECT_EQ(window->height(), tall);
    state.set_status(status_of(3));
    settle();
    EXPECT_EQ(window->height(), 270) << "an unsized window fits its rows again";

    // This resize from outside plays the user's part. From here on 420 is a floor: rows that need
    // 300 leave the window at 420, and rows that needed 450 would raise it to 450.
    window->resize(window->width(), 420);
    settle();
    // The phases alternate between fewer and more rows, so both a shrinking and a growing content
    // get the chance to disturb the chosen height.
    for (const int phase : {1, 8, 3, 6}) {
        state.set_status(status_of(phase));
        settle();
        EXPECT_EQ(window->height(), std::max(420, window->minimumHeight())) << phase;
    }
}

TEST_F(TaskWindowTest, ReserveNoteTemplates) {
    SpacePlanView space;
    space.available_text = "10.0 GB";
    space.required_text = "12.0 GB";
    space.reserved_text = "2.0 GB";
    space.left_after_text = "1.0 GB";
    // The plan is set once and separately from the status, so the sentences below differ just by
    // what each status and language select.
    state.set_space_plan(space);
    const struct {
        bool lower;
        const char* reserve;
        int language;
        const char* note;
    } cases[] = {
        {false, "", 0, "Available: 10.0 GB. Required: 12.0 GB, plus 2.0 GB reserved."},
        {false, "", 1, "ว่าง: 10.0 GB ต้องใช้: 12.0 GB และสำรองอีก 2.0 GB"},
        {true, "500.0 MB", 0,
         "The reserve is all that stands in the way: 12.0 GB is needed and 10.0 GB is available, so it can run with "
         "500.0 MB reserved, with 1.0 GB left once it finishes."},
        {true, "", 0,
         "The reserve is all that stands in the way: 12.0 GB is needed and 10.0 GB is available, so it can run "
         "without one, with 1.0 GB left once it finishes."},
    };
    // Without can_lower_reserve the note states the available, required and reserved sizes from
    // the plan. With it, the note explains that the reserve alone is in the way; the amount it can
    // run with then comes from the status, so "500.0 MB" and an empty text pick different endings,
    // and the plan's 2.0 GB is not mentioned.
    for (const auto& c : cases) {
        Texts::instance().set_language(c.language);
        JobStatusView status = status_of(8);
        status.can_lower_reserve = c.lower;
        status.reserve_text = c.reserve;
        state.set_status(status);
        settle();
        QObject* note = item("task_reserve_note")->property("item").value<QObject*>();
        EXPECT_EQ(note->property("text").toString(), QString::fromUtf8(c.note));
    }
    Texts::instance().set_language(0);
}

TEST_F(TaskWindowTest, DialogsCoverTheWindowReplaceOnTop) {
    // Both prompts are opened together, since their order on top of each other matters only then.
    state.set_password_prompt_shown(true);
    state.set_replace_prompt_shown(true);
    settle();
    QQuickItem* password = item("password_dialog");
    QQuickItem* replace = item("replace_dialog");
    ASSERT_TRUE(password && replace);
    EXPECT_EQ(replace->mapToScene(QPointF(0, 0)), QPointF(0, 0));
    EXPECT_EQ(replace->width(), window->width());
    EXPECT_EQ(password->height(), window->height());
    // Drawn in child order at equal z: the replace row last, so on top.
    QQuickItem* replace_row = item("task_replace_row");
    QQuickItem* password_row = item("task_password_row");
    // The indexes compared below mean something only among children of the same parent, so this
    // has to hold first.
    ASSERT_EQ(replace_row->parentItem(), password_row->parentItem());
    const QList<QQuickItem*> order = replace_row->parentItem()->childItems();
    EXPECT_EQ(replace_row->z(), password_row->z());
    EXPECT_GT(order.indexOf(replace_row), order.indexOf(password_row));
}

// Tab cycles among the top dialog's controls: a Tab then Space must never
// press the Cancel button under the backdrop, nor a control of the dialog below.
TEST_F(TaskWindowTest, TabStaysInTheTopDialog) {
    const struct {
        bool password;
        bool replace;
        const char* top;
    } cases[] = {{true, false, "password_dialog"}, {false, true, "replace_dialog"}, {true, true, "replace_dialog"}};
    for (const auto& c : cases) {
        // Phase 1 puts a Cancel button in the bar under the backdrop, which gives a leaking Tab
        // something to reach.
        state.set_status(status_of(1));
        state.set_replace_apply_label("Do the same for the next file");
        state.set_password_prompt_shown(c.password);
        state.set_replace_prompt_shown(c.replace);
        settle();
        QQuickItem* top = item(c.top);
        ASSERT_NE(top, nullptr) << c.top;
        // Several presses rather than one, so that the step from the last control back to the
        // first is covered as well as the steps between them.
        for (int tab = 0; tab < 8; ++tab) {
            QTest::keyClick(window.get(), Qt::Key_Tab);
            QQuickItem* focused = window->activeFocusItem();
            ASSERT_NE(focused, nullptr);
            // An item is not its own ancestor, so the focus must be on something inside the
            // dialog; resting on the dialog's root item would fail too.
            EXPECT_TRUE(top->isAncestorOf(focused))
                << c.top << ", Tab " << tab + 1 << " reached " << focused->objectName().toStdString() << " ("
                << focused->metaObject()->className() << ")";
        }
        // Both prompts are closed and settled so that the next case opens its dialogs afresh and
        // finds none left from this one.
        state.set_password_prompt_shown(false);
        state.set_replace_prompt_shown(false);
        settle();
    }
}

// Each new phase puts the focus on the button Return should press: after a
// finished extraction Return opens the folder; an answered dialog gives the
// focus back to the bar, and a phase change under an open dialog leaves it
// in the dialog.
TEST_F(TaskWindowTest, ThePhasesDefaultButtonTakesTheFocus) {
    int opened = 0;
    QObject::connect(&state, &TaskWindowState::open_folder_requested, [&] { ++opened; });
    // Buttons are told apart by their label. With nothing focused the result is empty, which
    // matches none of the expected labels.
    const auto focused_text = [&] {
        QQuickItem* focused = window->activeFocusItem();
        return focused ? focused->property("text").toString() : QString();
    };
    state.set_status(status_of(3));
    settle();
    EXPECT_EQ(focused_text(), "Pause");
    JobStatusView paused = status_of(5);
    // The restore offer puts another button in front of Resume, so this step fails if the focus
    // simply went to the first one.
    paused.can_restore = true;
    state.set_status(paused);
    settle();
    EXPECT_EQ(focused_text(), "Resume");

    // The dialog opens in phase 5 and the phase changes to 6 beneath it. The focus must stay on
    // Replace meanwhile, and on closing it must go to the new phase's Open folder, not back to the
    // Resume button that had it before.
    state.set_replace_prompt_shown(true);
    settle();
    JobStatusView done = status_of(6);
    done.has_folder = true;
    state.set_status(done);
    settle();
    EXPECT_EQ(focused_text(), "Replace");
    state.set_replace_prompt_shown(false);
    settle();
    EXPECT_EQ(focused_text(), "Open folder");
    QTest::keyClick(window.get(), Qt::Key_Return);
    EXPECT_EQ(opened, 1);
}

// Equal records notify nothing; the replace dialog's answer reaches the state.
TEST_F(TaskWindowTest, StateNotifiesOnlyChangesAndForwardsAnswers) {
    int changes = 0;
    QObject::connect(&state, &TaskWindowState::status_changed, [&] { ++changes; });
    // The two records are separate objects with equal content, so one notification shows that they
    // are compared by value. The first still counts, since phase 3 differs from what the state
    // held before.
    state.set_status(status_of(3));
    state.set_status(status_of(3));
    EXPECT_EQ(changes, 1);

    std::vector<std::pair<int, bool>> answers;
    QObject::connect(&state, &TaskWindowState::replace_chosen,
                     [&](int choice, bool apply) { answers.emplace_back(choice, apply); });
    state.set_replace_apply_label("Do the same for the next file");
    state.set_replace_prompt_shown(true);
    settle();
    QQuickItem* skip = item("replace_dialog_skip");
    ASSERT_NE(skip, nullptr);
    // Return on the focused Skip button gives choice 1, and the flag is false because the box was
    // not ticked, although its label was set.
    skip->forceActiveFocus();
    QTest::keyClick(window.get(), Qt::Key_Return);
    EXPECT_EQ(answers, (std::vector<std::pair<int, bool>>{{1, false}}));
}

}  // namespace
}  // namespace vantrel::gui
