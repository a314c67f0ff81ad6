// The extract panel offscreen over a real MainWindowState: which rows and
// buttons exist in each extraction state and job phase, their texts and
// enabled rules, the two-way links written before their callbacks, the
// layout at 800 wide and narrower, and the Info column's scrolling fade.
#include "gui/qt/main_window/main_window_state.h"
#include "gui/qt/support/qml_fixture.h"
#include "gui/qt/shared/texts.h"
#include "gui/qt/appearance/theme.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QColor>
#include <QFontMetricsF>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace vantrel::gui {
namespace {

using testing::QmlWindow;

// Compares the text and not the pointers, since equal string literals need not share an address.
bool listed(const std::vector<const char*>& names, const char* name) {
    return std::find_if(names.begin(), names.end(), [&](const char* each) { return std::string(each) == name; }) !=
           names.end();
}

// Sends one key click per character to the window, so the text goes to whichever item has the
// focus and a field sees a separate edit for each character.
void type_text(QWindow* window, const char* text) {
    for (const char* c = text; *c; ++c) QTest::keyClick(window, *c);
}

// The Loader stays inactive while state is null, so the panel's bindings are not evaluated before
// there is a state to read. Setting the state property on the window is what creates the panel.
// The other properties are what the panel finds on its root.
const char* panel_host = R"(
    id: host
    property QtObject state: null
    property bool info_shown: true
    property bool dialog_shown: false
    readonly property string gigabyte_unit_text: "GB"
    Loader {
        objectName: 'panel_loader'
        width: host.width
        active: host.state !== null
        sourceComponent: ExtractPanel { root: host }
    })";

// The window, its state, and every callback the panel raises, counted.
struct Panel {
    // The callbacks, a ready and sufficient plan and a destination are all in place before the
    // state reaches the window, so the panel is built over a complete state. A test that wants a
    // disabled main action has to replace this plan or make the reserve invalid.
    explicit Panel(int width = 800, int height = 600) : w(panel_host, width, height) {
        MainWindowHandlers& h = state.handlers();
        // The callbacks hold a pointer to this Panel, so it has to stay where it was built. A name
        // first gets an entry in calls when its callback runs or a test looks it up.
        const auto count = [this](const char* name) { return [this, name] { ++calls[name]; }; };
        h.extract_all_requested = count("extract_all");
        h.extract_selected_requested = count("extract_selected");
        h.test_archive_requested = count("test");
        h.restore_archive_requested = count("restore");
        h.choose_destination_requested = count("browse");
        h.reopen_requested = count("reopen");
        h.pause_requested = count("pause");
        h.restart_job_requested = count("restart");
        h.open_output_folder_requested = count("open_folder");
        h.open_archive_requested = count("open_archive");
        // The value is read back from the state inside the callback, so a state written too late
        // would be recorded with its old value.
        h.verify_first_toggled = [this] { toggles.push_back({"verify", state.verify_first_checked()}); };
        h.remove_archive_toggled = [this] { toggles.push_back({"remove", state.remove_archive_checked()}); };
        // Keeps both the text handed over and the text the state holds at that moment. The two
        // lists are equal only if the state is written before the callback runs.
        h.reserved_space_edited = [this](const QString& text) {
            edits.push_back(text);
            seen_in_state.push_back(state.reserve_gb_text());
        };
        SpacePlanView plan;
        plan.ready = true;
        plan.sufficient = true;
        state.set_space_plan(plan);
        state.set_destination_text("/d/x");
        // Passed as a QObject pointer to match the host's property type. This assignment activates
        // the Loader.
        w.window()->setProperty("state", QVariant::fromValue<QObject*>(&state));
        w.settle();
    }
    // Starts from a fresh status each time, so flags such as has_folder or can_retry do not
    // survive from an earlier phase.
    void phase(int value) {
        JobStatusView status;
        status.phase = static_cast<uint8_t>(value);
        status.title = "Extracting x.zip";
        state.set_status(status);
        w.settle();
    }
    // A part counts as present only if it exists and is visible, so one that was never created and
    // one that is merely hidden both read as absent.
    bool present(const char* name) const {
        QQuickItem* item = w.find(name);
        return item && item->isVisible();
    }
    QString text_of(const char* name) const { return w.item(name)->property("text").toString(); }

    // Declared before the window so that it is destroyed after it: the QML items keep pointing to
    // the state until the window is gone.
    MainWindowState state;
    QmlWindow w;
    std::map<std::string, int> calls;
    std::vector<std::pair<std::string, bool>> toggles;
    std::vector<QString> edits;
    std::vector<QString> seen_in_state;
};

TEST(ExtractPanel, OptionsWhileNoJobIsShownTheJobPaneOtherwise) {
    Panel p;
    // The list ends with 0 again, to show that the options come back after the job pane has been
    // up.
    for (const int phase : {0, 1, 3, 5, 6, 8, 0}) {
        p.phase(phase);
        EXPECT_EQ(p.present("extraction_options"), phase == 0) << phase;
        EXPECT_EQ(p.present("job_pane"), phase != 0) << phase;
    }
}

TEST(ExtractionOptions, RowsAndButtonsByExtractionState) {
    const struct {
        int state;
        bool forced, fixed_keep;
        int selected;
        std::vector<const char*> present;
        // Comes last with a default, so only the case that needs it has to spell it out.
        bool restore_refused = false;
    } cases[] = {
        {0, false, false, 0, {"destination_row", "reserve_row", "check_group", "remove_check_box", "test_button"}},
        {0, false, false, 2,
         {"destination_row", "reserve_row", "check_group", "remove_check_box", "test_button", "extract_selected_button"}},
        {0, true, false, 0, {"destination_row", "reserve_row", "check_group", "test_button"}},
        {1, false, false, 0, {"partial_notice", "reserve_row", "restore_button"}},
        {1, false, true, 3, {"partial_notice", "reserve_row"}},
        // Restore's own check refuses the journal (a point inside an entry): it is not offered.
        {1, false, false, 0, {"partial_notice", "reserve_row"}, true},
        {2, false, false, 1, {"partial_notice"}},
    };
    const char* optional[] = {"partial_notice", "destination_row", "reserve_row", "check_group", "remove_check_box",
                              "extract_selected_button", "test_button", "restore_button"};
    // A forced keep takes away the remove box. State 1 trades the destination, the checks and the
    // test button for the notice and a restore button, which a fixed keep or a refused restore
    // hides. State 2 leaves only the notice. A selection adds its button in state 0 alone.
    for (const auto& c : cases) {
        Panel p;
        p.state.set_extraction_state(c.state);
        p.state.set_keep_archive_forced(c.forced);
        p.state.set_fixed_keep_archive(c.fixed_keep);
        p.state.set_restore_refused(c.restore_refused);
        p.state.set_selected_entry_count(c.selected);
        p.w.settle();
        // Walks through all the optional parts in each case, so a part that should be missing
        // fails the test just as one that should be there does.
        for (const char* part : optional)
            EXPECT_EQ(p.present(part), listed(c.present, part)) << part << " in state " << c.state << " selected "
                                                                 << c.selected;
        EXPECT_TRUE(p.present("main_action_button"));
        if (c.selected > 0 && c.state == 0) {
            const QQuickItem* selected = p.w.item("extract_selected_button");
            const QQuickItem* test = p.w.item("test_button");
            // Compared in scene coordinates, because an item's own x counts from its parent and
            // the two buttons need not share one.
            EXPECT_LT(selected->mapToScene({0, 0}).x(), test->mapToScene({0, 0}).x());
        }
    }
}

TEST(ExtractionOptions, ExplanationAndMainActionTexts) {
    const struct {
        int state;
        bool forced, remove;
        int selected;
        const char* explanation;
        const char* action;
        bool removed_at_end = false;  // the plan's first batch holds everything
    } cases[] = {
        {0, false, true, 0, "The archive is removed progressively during extraction. An interrupted extraction can be "
                            "resumed.", "Extract"},
        {0, false, true, 0, "The archive is removed when the extraction finishes. An interrupted extraction starts "
                            "again from the beginning.", "Extract", true},
        {0, false, false, 0, "The archive is kept unchanged, so space is required for all extracted files. An "
                             "interrupted extraction can be resumed.", "Extract"},
        {0, true, true, 0, "This format is extracted with the archive kept, so space is required for all extracted "
                           "files.", "Extract"},
        {0, true, true, 2, "This format is extracted with the archive kept, so space is required for all extracted "
                           "files. 2 items selected.", "Extract all"},
        {1, false, true, 2, "", "Resume extraction"},
        {2, false, true, 0, "", "Finish"},
    };
    // A forced keep decides the explanation even when removal is ticked. With 2 items selected in
    // state 0 the selection text is appended and Extract becomes Extract all. In states 1 and 2
    // the explanation is empty, even with a selection.
    for (const auto& c : cases) {
        Panel p;
        p.state.set_extraction_state(c.state);
        p.state.set_keep_archive_forced(c.forced);
        p.state.set_remove_archive_checked(c.remove);
        p.state.set_selected_entry_count(c.selected);
        p.state.set_selection_text("2 items selected.");
        // Takes the plan already in the state and changes one field, so ready and sufficient stay
        // true. A plan built from scratch could disable the main action, and the click below would
        // then count nothing.
        SpacePlanView plan = p.state.space_plan();
        plan.removed_at_end = c.removed_at_end;
        p.state.set_space_plan(plan);
        p.w.settle();
        EXPECT_EQ(p.text_of("keep_explanation").toStdString(), c.explanation);
        EXPECT_EQ(p.text_of("main_action_button").toStdString(), c.action);
        // Every text of the main action is the one callback.
        p.w.click(p.w.item("main_action_button"));
        // Extract, Extract all, Resume extraction and Finish all arrive as extract_all, so the
        // receiver has to tell them apart by the extraction state.
        EXPECT_EQ(p.calls["extract_all"], 1) << c.action;
    }
    // The language is shared by the whole process, and no fixture restores it here, so the test
    // sets it back to 0 at its end.
    Texts::instance().set_language(1);
    Panel thai;
    EXPECT_EQ(thai.text_of("main_action_button"), "แตกไฟล์");
    EXPECT_EQ(thai.text_of("test_button"), "ทดสอบ");
    SpacePlanView at_end = thai.state.space_plan();
    at_end.removed_at_end = true;
    thai.state.set_space_plan(at_end);
    thai.w.settle();
    EXPECT_EQ(thai.text_of("keep_explanation"), "ไฟล์บีบอัดจะถูกลบเมื่อแตกไฟล์เสร็จ ถ้าหยุดกลางคัน จะเริ่มแตกไฟล์ใหม่ตั้งแต่ต้น");
    Texts::instance().set_language(0);
}

// A plan that refuses removal (one xz block frees nothing as it goes) is what
// the explanation says while removal is ticked, never that the archive is
// removed at the end.
TEST(ExtractionOptions, RefusedRemovalIsExplainedAsThePlanExplainsIt) {
    const char* refusal = "Nothing of the archive can be freed. Turn off removal.";
    const struct {
        bool remove;
        bool refused;
        const char* explanation;
    } cases[] = {
        {true, true, refusal},
        {false, true, "The archive is kept unchanged, so space is required for all extracted files. An "
                      "interrupted extraction can be resumed."},
        {true, false, "The archive is removed when the extraction finishes. An interrupted extraction starts "
                      "again from the beginning."},
    };
    for (const auto& c : cases) {
        Panel p;
        p.state.set_remove_archive_checked(c.remove);
        SpacePlanView plan = p.state.space_plan();
        // True in all three cases, so when the refusal appears it has displaced the sentence about
        // removal at the end. The last case shows that sentence when nothing is refused.
        plan.removed_at_end = true;
        plan.sufficient = !c.refused;
        // The plan's own sentence is shown only while removal is ticked. With removal off the
        // usual explanation for a kept archive stays, even though the plan carries the text.
        plan.override_text = c.refused ? refusal : "";
        p.state.set_space_plan(plan);
        p.w.settle();
        EXPECT_EQ(p.text_of("keep_explanation").toStdString(), c.explanation) << c.remove << c.refused;
        // The button follows the plan and not the tick: the second case has removal off and still
        // expects it disabled, because the plan is not sufficient.
        EXPECT_EQ(p.w.item("main_action_button")->isEnabled(), !c.refused);
    }
}

TEST(ExtractionOptions, MainActionWaitsForAFittingPlanAndAValidReserveExceptFinish) {
    const struct {
        int state;
        bool ready, sufficient, valid;
        bool enabled;
    } cases[] = {
        {0, true, true, true, true},   {0, false, true, true, false}, {0, true, false, true, false},
        {0, true, true, false, false}, {1, true, true, false, false}, {1, true, true, true, true},
        {2, false, false, false, true},
    };
    // In states 0 and 1 an unready plan, an insufficient one or an invalid reserve is each enough
    // to block the action. In state 2 all three are false and the action is still enabled.
    for (const auto& c : cases) {
        Panel p;
        SpacePlanView plan;
        plan.ready = c.ready;
        plan.sufficient = c.sufficient;
        p.state.set_space_plan(plan);
        p.state.set_extraction_state(c.state);
        p.state.set_reserve_text_valid(c.valid);
        p.state.set_selected_entry_count(1);
        p.w.settle();
        QQuickItem* action = p.w.item("main_action_button");
        EXPECT_EQ(action->isEnabled(), c.enabled) << c.state << c.ready << c.sufficient << c.valid;
        p.w.click(action);
        // The click is sent in both situations, so a disabled button is also shown to raise
        // nothing.
        EXPECT_EQ(p.calls["extract_all"], c.enabled ? 1 : 0);
        if (c.state == 0) {
            // Extracting a selection depends on the reserve text alone: the cases with an unready
            // or an insufficient plan still expect this button enabled.
            EXPECT_EQ(p.w.item("extract_selected_button")->isEnabled(), c.valid);
        }
    }
}

// A plan that does not fit says why in the explanation's place, as an alert
// that also describes the disabled main action, naming what to change.
TEST(ExtractionOptions, APlanThatDoesNotFitSaysWhatToChange) {
    const struct {
        int state;
        bool ready, sufficient;
        const char* room;
        const char* override_text;
        const char* reason;
    } cases[] = {
        {0, true, false, "1.0 GB", "",
         "The files fit, but not with the 5.0 GB reserve: lower Reserved space to 1.0 GB or less, or choose another "
         "folder."},
        {1, true, false, "1.0 GB", "",
         "The files fit, but not with the 5.0 GB reserve: lower Reserved space to 1.0 GB or less, or choose another "
         "folder."},
        {0, true, false, "", "", "There is not enough space in this folder: 3.0 GB more is needed. Choose another folder."},
        // The plan's own sentence, the calculation and a fitting plan leave the explanation.
        {0, true, false, "", "Reading x.zip failed.", ""},
        {0, false, false, "", "", ""},
        {0, true, true, "", "", ""},
        {2, true, false, "1.0 GB", "", ""},
    };
    // With room text the sentence names both figures: a reserve of 5.0 GB is to go down to 1.0 GB.
    // Without it the shortfall of 3.0 GB is named instead. An override text, a plan that is not
    // ready, a plan that fits and state 2 each leave no reason at all.
    for (const auto& c : cases) {
        Panel p;
        SpacePlanView plan;
        plan.ready = c.ready;
        plan.sufficient = c.sufficient;
        plan.reserved_text = "5.0 GB";
        plan.reserve_room_text = c.room;
        plan.shortfall_text = "3.0 GB";
        plan.override_text = c.override_text;
        p.state.set_space_plan(plan);
        p.state.set_extraction_state(c.state);
        p.w.settle();
        const std::string reason = c.reason;
        // The reason and the explanation share one place, so exactly one of them is visible in
        // each case.
        EXPECT_EQ(p.present("space_reason"), !reason.empty()) << reason;
        EXPECT_EQ(p.present("keep_explanation"), reason.empty()) << reason;
        QAccessibleInterface* action = QAccessible::queryAccessibleInterface(p.w.item("main_action_button"));
        // Checked for every case: the description has to be empty again when there is no reason,
        // and otherwise repeats the visible sentence word for word.
        EXPECT_EQ(action->text(QAccessible::Description).toStdString(), reason);
        // The alert's role and name are only checked when the reason is shown.
        if (reason.empty()) continue;
        QAccessibleInterface* said = QAccessible::queryAccessibleInterface(p.w.item("space_reason"));
        EXPECT_EQ(said->role(), QAccessible::AlertMessage);
        EXPECT_EQ(said->text(QAccessible::Name).toStdString(), reason);
    }
}

TEST(ExtractionOptions, ReserveFieldReportsEveryEditAndOnlyEdits) {
    Panel p;
    p.state.set_reserve_gb_text("");
    p.w.settle();
    QQuickItem* field = p.w.item("reserve_field");
    // Typed keys go to the window's focus item, so the field needs the focus first.
    field->forceActiveFocus();
    type_text(p.w.window(), "25");
    p.w.key(Qt::Key_Return);
    // Two characters give two edits, each with the whole text so far. Return adds no third one.
    EXPECT_EQ(p.edits, (std::vector<QString>{"2", "25"}));
    // The state holds the text before the callback reads it.
    EXPECT_EQ(p.seen_in_state, p.edits);
    // Selecting everything and deleting it empties the field, and the empty text is reported like
    // any other edit.
    QTest::keyClick(p.w.window(), Qt::Key_A, Qt::ControlModifier);
    p.w.key(Qt::Key_Delete);
    EXPECT_EQ(p.edits.back(), "");

    // The list is emptied so that an edit wrongly raised by the write from outside would be the
    // only thing in it.
    p.edits.clear();
    p.state.set_reserve_gb_text("7");
    p.w.settle();
    EXPECT_EQ(field->property("text").toString(), "7");
    EXPECT_TRUE(p.edits.empty()) << "a controller write raises nothing";

    QAccessible::setActive(true);
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(field);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->role(), QAccessible::EditableText);
    EXPECT_EQ(face->text(QAccessible::Value), "7");
    // Setting the value through accessibility replaces the whole text, so it arrives as a single
    // edit and not one per character.
    face->setText(QAccessible::Value, "3");
    p.w.settle();
    EXPECT_EQ(p.edits, (std::vector<QString>{"3"})) << "an assistive tool's set-value is an edit";
}

TEST(ExtractionOptions, ReserveSuffixAndItsColour) {
    for (const bool dark : {false, true}) {
        // Scheme 1 is the dark one here and 2 the light one. It is set before the panel is built,
        // and the expected error colour is picked to match.
        Theme::instance().set_color_scheme(dark ? 1 : 2);
        Panel p;
        EXPECT_EQ(p.text_of("reserve_suffix"), "GB");
        EXPECT_EQ(p.w.item("reserve_suffix")->property("color").value<QColor>(), Theme::instance().palette_foreground());
        p.state.set_reserve_text_valid(false);
        p.w.settle();
        EXPECT_EQ(p.text_of("reserve_suffix"), "GB. Enter a number, such as 2 or 0.5.");
        EXPECT_EQ(p.w.item("reserve_suffix")->property("color").value<QColor>(), QColor(dark ? "#ff99a4" : "#c42b1c"));
        // The error is still showing when the language changes, so the suffix has to be rebuilt
        // from the new language with the unit kept in front.
        Texts::instance().set_language(1);
        EXPECT_EQ(p.text_of("reserve_suffix"), "GB กรอกตัวเลข เช่น 2 หรือ 0.5");
        Texts::instance().set_language(0);
    }
    // The last pass leaves the dark scheme on, and the theme outlives this test.
    Theme::instance().set_color_scheme(2);
}

TEST(ExtractionOptions, CheckBoxesWriteTheStateFirstAndFollowItAfterwards) {
    Panel p;
    p.state.set_verify_first_checked(false);
    p.state.set_remove_archive_checked(true);
    p.w.settle();
    QQuickItem* verify = p.w.item("verify_check_box");
    QQuickItem* remove = p.w.item("remove_check_box");
    // One box is worked by mouse and the other through its accessible toggle action, so both
    // routes go through the same order of state first, callback second.
    p.w.click(verify);
    QAccessible::setActive(true);
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(remove);
    ASSERT_TRUE(face && face->actionInterface());
    EXPECT_EQ(face->role(), QAccessible::CheckBox);
    face->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    p.w.settle();
    // The values come from the state as read inside the callbacks. Both are already flipped,
    // verify from false to true and remove from true to false.
    EXPECT_EQ(p.toggles, (std::vector<std::pair<std::string, bool>>{{"verify", true}, {"remove", false}}));
    EXPECT_TRUE(verify->property("checked").toBool());
    EXPECT_FALSE(remove->property("checked").toBool());

    // A settings reset afterwards still moves both boxes.
    p.state.set_verify_first_checked(false);
    // The user's toggles must not cut the link from the state to the boxes. If they did, these
    // writes would leave verify ticked and remove unticked.
    p.state.set_remove_archive_checked(true);
    p.w.settle();
    EXPECT_FALSE(verify->property("checked").toBool());
    EXPECT_TRUE(remove->property("checked").toBool());
    EXPECT_EQ(p.toggles.size(), 2u) << "a controller write raises no callback";
}

TEST(ExtractionOptions, ButtonsByClickAndAccessiblePress) {
    Panel p;
    p.state.set_selected_entry_count(1);
    p.w.settle();
    // Each button gets a mouse click and an accessible press, hence the expected count of 2.
    for (const char* name : {"browse_button", "test_button", "extract_selected_button"}) {
        p.w.click(p.w.item(name));
        testing::accessible_press(p.w.item(name));
    }
    EXPECT_EQ(p.calls["browse"], 2);
    EXPECT_EQ(p.calls["test"], 2);
    EXPECT_EQ(p.calls["extract_selected"], 2);
    // An invalid reserve disables the button, and neither route may get past that: the count stays
    // at 2.
    p.state.set_reserve_text_valid(false);
    p.w.settle();
    p.w.click(p.w.item("extract_selected_button"));
    testing::accessible_press(p.w.item("extract_selected_button"));
    EXPECT_EQ(p.calls["extract_selected"], 2) << "a disabled button does nothing";

    // The restore button exists only in state 1, so the state has to change before it can be
    // looked up.
    p.state.set_extraction_state(1);
    p.w.settle();
    testing::accessible_press(p.w.item("restore_button"));
    EXPECT_EQ(p.calls["restore"], 1);
}

TEST(ExtractionOptions, NoticeTexts) {
    const struct {
        int state;
        bool kept;
        const char* text;
    } cases[] = {
        {1, false, "This archive is partially extracted to /d/x."},
        {1, true, "This archive is partially extracted to /d/x. The archive is kept."},
        {2, false, "All entries have been extracted to /d/x. Select Finish to remove the remaining temporary files."},
    };
    // The destination in these sentences is the /d/x set by Panel. A fixed keep adds a second
    // sentence in state 1.
    for (const auto& c : cases) {
        Panel p;
        p.state.set_extraction_state(c.state);
        p.state.set_fixed_keep_archive(c.kept);
        p.w.settle();
        // The named part is a holder, and the text sits on the object in its item property.
        QObject* notice = p.w.item("partial_notice")->property("item").value<QObject*>();
        EXPECT_EQ(notice->property("text").toString().toStdString(), c.text);
    }
}

TEST(ExtractionOptions, LayoutAt800And1200AndNarrower) {
    // The same sums have to hold at both widths, so extra width goes to the destination box and
    // not to the margins or the label.
    for (const int width : {1200, 800}) {
        Panel wide(width, width == 800 ? 600 : 800);
        QQuickItem* options = wide.w.item("extraction_options");
        for (const char* row : {"destination_row", "reserve_row", "check_group", "action_bar"}) {
            QQuickItem* item = wide.w.item(row);
            EXPECT_EQ(item->mapToItem(options, QPointF(0, 0)).x(), 20) << row;
            // A margin of 20 on each side leaves 760 of 800.
            EXPECT_EQ(item->width(), width - 40) << row;
        }
        EXPECT_EQ(wide.w.item("destination_row")->mapToItem(options, QPointF(0, 0)).y(), 12);
        // The box gets what the label of 112, two gaps of 8 and the browse button leave over. At
        // 800 with a button 80 wide that is 760 - 112 - 16 - 80 = 552.
        EXPECT_EQ(wide.w.item("destination_box")->width(), width - 40 - 112 - 8 - 8 - wide.w.item("browse_button")->width());
    }
    Panel p(800, 600);
    QQuickItem* options = p.w.item("extraction_options");
    // The suffix starts after the label of 112, a gap of 8, the field of 72 and another gap of 8,
    // which makes 200. The check boxes start after the label and its gap, at 120.
    EXPECT_EQ(p.w.item("reserve_suffix")->mapToItem(p.w.item("reserve_row"), QPointF(0, 0)).x(), 200);
    EXPECT_EQ(p.w.item("verify_check_box")->mapToItem(p.w.item("check_group"), QPointF(0, 0)).x(), 120);
    for (const char* button : {"browse_button", "test_button", "main_action_button"})
        EXPECT_GE(p.w.item(button)->height(), 32) << button;

    p.state.set_extraction_state(2);
    p.w.settle();
    QQuickItem* notice = p.w.item("partial_notice");
    QQuickItem* bar = p.w.item("action_bar");
    // In state 2 the options shrink to the notice and the action bar with 8 between them, plus 32
    // around them. A notice of 40 and a bar of 32 give 112.
    EXPECT_EQ(options->height(), notice->height() + 8 + bar->height() + 32);

    // Narrow: the explanation wraps and gives up the width; the fixed cells keep theirs.
    p.state.set_extraction_state(0);
    p.state.set_selected_entry_count(1);
    p.state.set_selection_text("1 item selected. Extracting the selection keeps the archive unchanged.");
    // The window is narrowed after the panel was built, so the layout has to adapt while it is
    // live.
    p.w.window()->setWidth(420);
    p.w.settle();
    EXPECT_EQ(p.w.item("destination_label")->width(), 112);
    EXPECT_GE(p.w.item("destination_box")->width(), 120);
    EXPECT_EQ(p.w.item("reserve_field")->width(), 72);
    QQuickItem* explanation = p.w.item("keep_explanation");
    // At least three lines of the item's own font; the 1 allows for rounding.
    EXPECT_GE(explanation->height(), 3 * QFontMetricsF(explanation->property("font").value<QFont>()).height() - 1);
    bar = p.w.item("action_bar");
    for (const char* button : {"extract_selected_button", "test_button", "main_action_button"}) {
        // The buttons stretch to the height of the bar, which the wrapped explanation makes
        // taller.
        EXPECT_EQ(p.w.item(button)->height(), bar->height()) << button;
        EXPECT_GE(p.w.item(button)->width(), 32) << button;
    }
}

TEST(ExtractionOptions, AFieldBeingEditedGoesWithTheOptionsAndItsTextComesBack) {
    Panel p;
    QQuickItem* field = p.w.item("reserve_field");
    field->forceActiveFocus();
    QTest::keyClick(p.w.window(), Qt::Key_A, Qt::ControlModifier);
    // Not a number, so the text can only return if it is kept exactly as typed and not parsed and
    // formatted again.
    type_text(p.w.window(), "abc");
    p.w.settle();
    p.phase(1);
    // The field is gone and not just hidden, so the old pointer must not be used after this. It is
    // looked up again once the options are back.
    EXPECT_EQ(p.w.find("reserve_field"), nullptr);
    p.phase(0);
    field = p.w.item("reserve_field");
    EXPECT_EQ(field->property("text").toString(), "abc");
    // The text comes back but the focus does not: a rebuilt field must not pull the keyboard to
    // itself.
    EXPECT_FALSE(field->hasActiveFocus());
}

TEST(JobPane, RowsAndButtonsByPhase) {
    const struct {
        int phase;
        bool folder, retry;
        std::vector<const char*> present;
    } cases[] = {
        {1, false, false, {"job_busy_row"}},
        {3, false, false, {"job_progress", "pause_button"}},
        {5, false, false, {"job_progress", "back_button", "resume_button"}},
        {6, true, false, {"open_another_slot", "open_folder_button"}},
        {6, false, false, {"back_button"}},
        {7, false, true, {"back_button", "retry_button"}},
        {8, false, true, {"back_button", "retry_button"}},
    };
    // Includes close_button and reserve_button, which no case lists, so they have to stay away in
    // every phase even though can_lower_reserve is set.
    const char* optional[] = {"job_busy_row", "job_progress", "open_another_slot", "open_folder_button",
                              "back_button", "resume_button", "retry_button", "pause_button",
                              "close_button", "reserve_button"};
    // Phase 5 offers going back or resuming. Phase 6 replaces the back button by the two open
    // buttons when there is a folder, and shows only the back button when there is none. Phases 7
    // and 8 add a retry when the status allows one.
    for (const auto& c : cases) {
        Panel p;
        JobStatusView status;
        status.phase = static_cast<uint8_t>(c.phase);
        status.has_folder = c.folder;
        status.can_retry = c.retry;
        status.can_lower_reserve = true;
        status.activity_text = "Checking disk space…";
        p.state.set_status(status);
        p.w.settle();
        for (const char* part : optional) EXPECT_EQ(p.present(part), listed(c.present, part)) << part << " in phase " << c.phase;
        if (c.phase == 1) {
            EXPECT_EQ(p.w.item("busy_label")->property("text").toString(), "Checking disk space…");
        }
    }
}

TEST(JobPane, EachButtonRaisesItsCallbackOnce) {
    const struct {
        int phase;
        bool folder;
        const char* button;
        const char* callback;
    } cases[] = {
        {5, false, "back_button", "reopen"},        {5, false, "resume_button", "restart"},
        {7, false, "retry_button", "restart"},      {3, false, "pause_button", "pause"},
        {6, true, "open_folder_button", "open_folder"}, {6, true, "open_another_button", "open_archive"},
    };
    for (const auto& c : cases) {
        Panel p;
        JobStatusView status;
        status.phase = static_cast<uint8_t>(c.phase);
        status.has_folder = c.folder;
        status.can_retry = true;
        status.can_restore = true;
        p.state.set_status(status);
        p.w.settle();
        QQuickItem* slot = p.w.item(c.button);
        // Some names belong to a holder with the button in its item property, others to the button
        // itself. A plain button has no such property, so the value is null and the named item is
        // pressed directly.
        QQuickItem* button = slot->property("item").value<QQuickItem*>();
        p.w.click(button ? button : slot);
        EXPECT_EQ(p.calls[c.callback], 1) << c.button;
        // Assistive tools press the same buttons.
        testing::accessible_press(button ? button : slot);
        EXPECT_EQ(p.calls[c.callback], 2) << c.button << " by an accessible press";
        // Looking up the expected name adds only that one key, so a second key can come only from
        // another callback having run.
        EXPECT_EQ(p.calls.size(), 1u) << c.button << " raised another callback too";
    }
    Panel p;
    JobStatusView status;
    status.phase = 7;
    status.can_restore = true;
    p.state.set_status(status);
    p.w.settle();
    // Restoring is offered in the job pane too, under the same name as in the options, but here
    // the button sits inside a holder.
    p.w.click(p.w.item("restore_button")->property("item").value<QQuickItem*>());
    EXPECT_EQ(p.calls["restore"], 1);
}

// The pane's new phase puts the focus on the button Return should press, not
// on "Open another archive…"; never while a dialog over the window is open.
TEST(JobPane, ThePhasesDefaultButtonTakesTheFocus) {
    Panel p;
    // Identifies the focused button by its text and gives an empty string when nothing has the
    // focus.
    const auto focused_name = [&] {
        QQuickItem* focused = p.w.window()->activeFocusItem();
        return focused ? focused->property("text").toString() : QString();
    };
    JobStatusView status;
    status.phase = 5;
    status.can_restore = true;
    p.state.set_status(status);
    p.w.settle();
    EXPECT_EQ(focused_name(), "Resume");

    status.phase = 6;
    status.has_folder = true;
    status.can_restore = false;
    // Set before the new phase, so the pane finds the dialog already open when it would move the
    // focus.
    p.w.window()->setProperty("dialog_shown", true);
    p.state.set_status(status);
    p.w.settle();
    EXPECT_NE(focused_name(), "Open folder");
    // The focus that was held back is handed over once the dialog closes, without another status
    // change.
    p.w.window()->setProperty("dialog_shown", false);
    p.w.settle();
    EXPECT_EQ(focused_name(), "Open folder");
    // Return goes to the focused button, so it shows which of the two open buttons the user would
    // really trigger.
    QTest::keyClick(p.w.window(), Qt::Key_Return);
    p.w.settle();
    EXPECT_EQ(p.calls["open_folder"], 1);
    EXPECT_EQ(p.calls["open_archive"], 0);
}

// Back after a job gives the focus to the options' button that started it.
TEST(JobPane, BackGivesTheFocusToTheButtonThatStartedTheJob) {
    for (const char* opener : {"test_button", "main_action_button"}) {
        Panel p;
        p.state.set_reserve_text_valid(true);
        p.w.settle();
        // A Tab reason makes this keyboard focus, which is what visualFocus reports. The check at
        // the end needs that reason to survive the trip through the job pane.
        p.w.item(opener)->forceActiveFocus(Qt::TabFocusReason);
        p.w.settle();
        p.phase(2);
        p.phase(7);
        // The way back starts with the back button holding the focus, so the test stops here if
        // that is not so.
        ASSERT_EQ(p.w.window()->activeFocusItem(),
                  p.w.item("back_button")->property("item").value<QQuickItem*>()) << opener;
        p.phase(0);
        QQuickItem* focused = p.w.window()->activeFocusItem();
        ASSERT_NE(focused, nullptr) << opener;
        // The options were away during the job, so the opener is recognised by its object name and
        // not by an earlier pointer.
        EXPECT_EQ(focused->objectName(), opener);
        EXPECT_TRUE(focused->property("visualFocus").toBool()) << opener;
    }
}

TEST(JobPane, LongTitleStaysOneLineAndTheButtonsStayCentred) {
    Panel p(640, 480);
    JobStatusView status;
    status.phase = 7;
    // Eight repeats are far wider than the 640 window, so the title has to be cut off. The message
    // is long enough to wrap over more than two lines.
    status.title = QString("Extracting ") + QString("a-very-long-archive-name ").repeated(8);
    status.message = QString("The archive could not be read because its data is damaged. ").repeated(4);
    p.state.set_status(status);
    p.w.settle();
    QQuickItem* title = p.w.item("job_title");
    EXPECT_TRUE(title->property("truncated").toBool());
    // Less than twice the line height means that the title was shortened on one line and did not
    // wrap.
    EXPECT_LT(title->height(), 2 * QFontMetricsF(title->property("font").value<QFont>()).height());
    QQuickItem* row = p.w.item("job_bottom_row");
    QQuickItem* bar = p.w.item("job_action_bar");
    QQuickItem* message = p.w.item("job_message");
    const qreal line = QFontMetricsF(title->property("font").value<QFont>()).height();
    EXPECT_GT(message->height(), 2 * line) << "the message wraps";
    EXPECT_GE(row->height(), message->height()) << "and the row grows with it";
    // The button bar's middle has to match the row's middle to within a pixel, however tall the
    // message makes the row.
    EXPECT_NEAR(bar->y() + bar->height() / 2, row->height() / 2, 1);

    Texts::instance().set_language(1);
    // Reuses the status with its long title and message, and changes only what phase 6 needs to
    // offer the open buttons.
    status.phase = 6;
    status.has_folder = true;
    p.state.set_status(status);
    p.w.settle();
    QQuickItem* another = p.w.item("open_another_slot")->property("item").value<QQuickItem*>();
    EXPECT_EQ(another->property("text").toString(), "เปิดไฟล์บีบอัดอื่น…");
    Texts::instance().set_language(0);
}

// Like the panel's host, this creates the block only once a state is set. The block's height is
// bound to one host property, so a test can resize it from outside.
const char* block_host = R"(
    id: host
    property QtObject state: null
    property real block_height: 400
    Loader {
        active: host.state !== null
        sourceComponent: DiskSpaceBlock { root: host; height: host.block_height }
    })";

TEST(DiskSpaceBlock, ScrollsTheSpaceBarWithAFadeWhileMoreLiesBelow) {
    // Declared before the window, so the state outlives the items that read it.
    MainWindowState state;
    QmlWindow w(block_host, 600, 500);
    w.window()->setProperty("state", QVariant::fromValue<QObject*>(&state));
    w.settle();
    QQuickItem* view = w.item("disk_space_view");
    EXPECT_EQ(view->width(), 260);
    // A fresh state has no finished plan, so the block shows the calculating row, and there is
    // nothing to scroll or fade.
    EXPECT_TRUE(w.item("space_calculating_row")->isVisible());
    EXPECT_FALSE(w.item("disk_space_fade")->isVisible());
    EXPECT_FALSE(w.item("disk_space_scroll_bar")->isVisible());

    SpacePlanView plan;
    plan.ready = true;
    plan.sufficient = true;
    plan.removing_needs_text = "1.0 GB";
    plan.keep_fits = true;
    state.set_space_plan(plan);
    w.settle();
    // Measured from the finished plan and not written as a number, because the height depends on
    // the fonts in use. The block heights below are set relative to it.
    const qreal content = view->property("contentHeight").toReal();
    w.window()->setProperty("block_height", content - 40);
    w.settle();
    QQuickItem* fade = w.item("disk_space_fade");
    EXPECT_TRUE(fade->isVisible());
    EXPECT_TRUE(w.item("disk_space_scroll_bar")->isVisible());
    EXPECT_EQ(fade->height(), 36);
    // The fade lies along the bottom edge of the view, where the cut-off content continues.
    EXPECT_EQ(fade->y() + fade->height(), view->height());
    // The end of the scroll is the content height less the view height. With 300 of content in a
    // view of 260 that is 40, and 39.5 is close enough for the fade to go.
    view->setProperty("contentY", content - view->height() - 0.5);
    w.settle();
    EXPECT_FALSE(fade->isVisible()) << "scrolled to within a pixel of the end";
    view->setProperty("contentY", 0);
    w.settle();
    EXPECT_TRUE(fade->isVisible());

    // The block is now a pixel taller than its content, so nothing lies below and the fade has to
    // go although the view is back at the top.
    w.window()->setProperty("block_height", content + 1);
    w.settle();
    EXPECT_FALSE(fade->isVisible()) << "taller by at most a pixel";
    w.window()->setProperty("block_height", 30);
    w.settle();
    // A block height of 30 does not squeeze the view below its minimum of 50.
    EXPECT_EQ(view->height(), 50);

    // An ended job hides the explanation of the figures.
    EXPECT_TRUE(w.item("space_explanation")->isVisible());
    // The plan is left untouched, so the explanation disappears because of the phase alone.
    JobStatusView status;
    status.phase = 6;
    state.set_status(status);
    w.settle();
    EXPECT_FALSE(w.item("space_explanation")->isVisible());
}

}  // namespace
}  // namespace vantrel::gui
