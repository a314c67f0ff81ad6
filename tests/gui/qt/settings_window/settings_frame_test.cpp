// The settings window's frame: defaults, tabs and their keys, the heading,
// geometry, colours and the reset confirmation.
#include "gui/qt/support/settings_window_fixture.h"
#include "gui/qt/shared/texts.h"
#include "gui/qt/appearance/theme.h"

namespace vantrel::testing {
namespace {

using Calls = std::vector<std::string>;

// Looks at the window with no controller behind it, so these are the defaults of the QML and its
// state. Tabs and pages are looked up by object name, and a null result means that the item was
// not created at all.
TEST_F(SettingsWindowTest, BeforeAnyFill) {
    EXPECT_TRUE(state_->flag("close_when_done_on"));
    EXPECT_TRUE(state_->flag("remove_archive_on"));
    EXPECT_EQ(state_->property("keep_free_text").toString(), "2");
    EXPECT_EQ(find("settings_tab_integration"), nullptr);
    EXPECT_EQ(window_->property("current_tab").toInt(), 0);
    EXPECT_NE(find("general_settings_page"), nullptr);
    // Only the selected tab's page exists; the others are created when their tab is selected.
    for (const char* page : {"extraction_settings_page", "integration_settings_page", "advanced_settings_page"})
        EXPECT_EQ(find(page), nullptr) << page;
    EXPECT_EQ(window_->title(), "Settings");
    EXPECT_EQ(window_->size(), QSize(760, 580));
    EXPECT_EQ(window_->minimumSize(), QSize(600, 420));
    EXPECT_EQ(focused_name(), "settings_tab_list");
}

TEST_F(SettingsWindowTest, UpAndDownStepTheTabs) {
    struct Case {
        int start;
        int key;
        bool integration;
        int expected;
    };
    // The tabs do not wrap round: Up at 0 and Down at 3 stay. Without integration, tab 2 is
    // stepped over, so 1 goes to 3 and 3 goes to 1. Starting on the missing tab 2 still leads to a
    // neighbour, 3 or 1. Left is no tab key and moves nothing.
    const Case cases[] = {
        {0, Qt::Key_Up, true, 0},    {3, Qt::Key_Down, true, 3},  {1, Qt::Key_Down, true, 2},
        {1, Qt::Key_Down, false, 3}, {3, Qt::Key_Up, false, 1},   {2, Qt::Key_Down, false, 3},
        {2, Qt::Key_Up, false, 1},   {0, Qt::Key_Down, false, 1}, {0, Qt::Key_Left, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.start) + " key " + std::to_string(c.key));
        set_state("integration_available", c.integration);
        set_window("current_tab", c.start);
        // Lowered in each round, so that the check below shows this very key raising it, even a
        // key that moves no tab.
        set_window("focus_from_keyboard", false);
        focus(item("settings_tab_list"));
        key(c.key);
        EXPECT_EQ(window_->property("current_tab").toInt(), c.expected);
        EXPECT_TRUE(window_->property("focus_from_keyboard").toBool());
        EXPECT_EQ(focused_name(), "settings_tab_list");
    }
    // The ring shows on the selected tab once the keys are used.
    set_window("current_tab", 1);
    EXPECT_NE(find("settings_tab_extraction")->findChild<QQuickItem*>("tab_part_focus_ring")->isVisible(), false);
}

TEST_F(SettingsWindowTest, ClicksSelectAndKeepTheFocusOnTheTabs) {
    set_state("integration_available", true);
    focus(item("settings_tab_list"));
    // Raises the keyboard flag first; otherwise the click could not be seen to lower it.
    key(Qt::Key_Down);
    ASSERT_TRUE(window_->property("focus_from_keyboard").toBool());
    click(item("settings_tab_advanced"));
    EXPECT_EQ(window_->property("current_tab").toInt(), 3);
    EXPECT_FALSE(window_->property("focus_from_keyboard").toBool());
    EXPECT_EQ(focused_name(), "settings_tab_list");
    // From 3 to 2 and not to 1, since integration is offered here.
    key(Qt::Key_Up);
    EXPECT_EQ(window_->property("current_tab").toInt(), 2);

    // The selected tab again: the same page stays.
    QQuickItem* page = item("integration_settings_page");
    focus(item("context_menu_choice"));
    click(item("settings_tab_integration"));
    EXPECT_EQ(find("integration_settings_page"), page);
    EXPECT_EQ(focused_name(), "settings_tab_list");

    // The empty sidebar focuses the tabs and leaves the flag alone.
    set_window("focus_from_keyboard", true);
    focus(item("context_menu_choice"));
    QQuickItem* list = item("settings_tab_list");
    // The point lies well below the last tab, which ends at 114 + 32 = 146 in the list's own
    // coordinates. mapToScene turns it into the window coordinates that mouseClick expects.
    QTest::mouseClick(window_.get(), Qt::LeftButton, Qt::NoModifier, list->mapToScene(QPointF(100, 400)).toPoint());
    settle();
    EXPECT_EQ(focused_name(), "settings_tab_list");
    EXPECT_TRUE(window_->property("focus_from_keyboard").toBool());
    EXPECT_EQ(window_->property("current_tab").toInt(), 2);
}

TEST_F(SettingsWindowTest, EscapeAndTabWhereverTheFocusIs) {
    // Tab 1 is the page that holds the reserve field and the destination box used below.
    set_window("current_tab", 1);
    const char* places[] = {"settings_tab_list", "keep_free_field", "destination_combo"};
    for (const char* place : places) {
        SCOPED_TRACE(place);
        focus(item(place));
        key(Qt::Key_Escape);
        // Exactly one call in each round: take_calls() also empties the record, or the second
        // place would find two.
        EXPECT_EQ(take_calls(), Calls{"close"});
    }
    // Qt moves the focus on Tab before any scope sees it; the flag still goes up.
    focus(item("keep_free_field"));
    key(Qt::Key_Tab);
    EXPECT_TRUE(window_->property("focus_from_keyboard").toBool());
    EXPECT_EQ(focused_name(), "destination_combo");
}

TEST_F(SettingsWindowTest, HeadingFollowsTheTabAndTheLanguage) {
    const char* english[] = {"General", "Extraction", "Integration", "Advanced"};
    const char* thai[] = {"ทั่วไป", "การแตกไฟล์", "การเชื่อมต่อกับระบบ", "ขั้นสูง"};
    for (int tab = 0; tab < 4; ++tab) {
        set_window("current_tab", tab);
        EXPECT_EQ(text_of("settings_heading"), QString::fromUtf8(english[tab]));
        // Switched while the window is open, so the heading and the title have to follow without
        // the tab being selected again.
        gui::Texts::instance().set_language(gui::ui_thai);
        settle();
        EXPECT_EQ(text_of("settings_heading"), QString::fromUtf8(thai[tab]));
        EXPECT_EQ(window_->title(), QString::fromUtf8("ตั้งค่า"));
        // Back to English in each round: the next heading is compared in English first, and Texts
        // is shared with the other tests.
        gui::Texts::instance().set_language(gui::ui_english);
        settle();
    }
    // Integration selected while it is not offered: its heading, nothing else.
    set_window("current_tab", 2);
    EXPECT_EQ(text_of("settings_heading"), "Integration");
    EXPECT_EQ(find("integration_settings_page"), nullptr);
    for (const char* tab : {"settings_tab_general", "settings_tab_extraction", "settings_tab_advanced"})
        EXPECT_FALSE(item(tab)->property("selected").toBool()) << tab;
    // The page appears as soon as integration is offered, without a new selection, and goes again
    // when it is withdrawn, with current_tab left at 2 throughout.
    set_state("integration_available", true);
    EXPECT_NE(find("integration_settings_page"), nullptr);
    set_state("integration_available", false);
    EXPECT_EQ(window_->property("current_tab").toInt(), 2);
    EXPECT_EQ(find("integration_settings_page"), nullptr);
}

TEST_F(SettingsWindowTest, GeometryAtTheNarrowestWindow) {
    window_->resize(600, 420);
    settle();
    // Of the 600 across, 201 are taken beside the page area. The heading has a margin of 24 on
    // both sides: 399 - 48 = 351.
    EXPECT_EQ(item("settings_page_area")->width(), 399);
    QQuickItem* heading = item("settings_heading");
    EXPECT_EQ(heading->width(), 351);
    EXPECT_EQ(heading->mapToItem(item("settings_page_area"), QPointF(0, 0)), QPointF(24, 24));
    for (bool integration : {false, true}) {
        set_state("integration_available", integration);
        std::vector<double> tops;
        for (const char* tab : {"settings_tab_general", "settings_tab_extraction", "settings_tab_integration",
                                "settings_tab_advanced"}) {
            QQuickItem* part = find(tab);
            // The integration tab does not exist in the first round, so only three positions are
            // collected.
            if (!part) continue;
            const QPointF at = part->mapToItem(item("settings_tab_list"), QPointF(0, 0));
            EXPECT_EQ(at.x(), 12);
            EXPECT_EQ(part->width(), 176);
            EXPECT_EQ(part->height(), 32);
            tops.push_back(at.y());
        }
        // Each tab is 32 high with a gap of 2, so the tops are 34 apart from 12 on. Without
        // integration the last tab moves up from 114 to 80 and leaves no hole.
        const std::vector<double> expected =
            integration ? std::vector<double>{12, 46, 80, 114} : std::vector<double>{12, 46, 80};
        EXPECT_EQ(tops, expected);
    }
    // A page taller than the area scrolls down, never across.
    set_window("current_tab", 1);
    QQuickItem* area = item("settings_page_area");
    // The scrolling item inside the page area; its content size tells in which directions it can
    // scroll. Equal widths mean there is nothing to scroll to sideways.
    QObject* flickable = area->property("contentItem").value<QObject*>();
    EXPECT_GT(flickable->property("contentHeight").toDouble(), area->height());
    EXPECT_EQ(flickable->property("contentWidth").toDouble(), area->width());
}

TEST_F(SettingsWindowTest, ColoursFollowTheDarkFlag) {
    gui::Theme& theme = gui::Theme::instance();
    // Theme is shared by the whole process, so the scheme is put back at the end. The checks are
    // EXPECTs, which do not leave the test, so that line is reached even when a colour is wrong.
    const int scheme = theme.color_scheme();
    struct Case {
        int scheme;
        const char* window;
        const char* sidebar;
        const char* divider;
    };
    // Scheme 2 gives the light colours and 1 the dark ones. Going from one to the other in the
    // same window shows that colours already drawn are updated.
    for (const Case& c : {Case{2, "#ffffff", "#f5f6f8", "#e3e6ec"}, Case{1, "#070b14", "#0d1322", "#1f2a40"}}) {
        theme.set_color_scheme(c.scheme);
        settle();
        EXPECT_EQ(window_->color().name(), c.window);
        EXPECT_EQ(item("settings_sidebar")->property("color").value<QColor>().name(), c.sidebar);
        EXPECT_EQ(item("settings_divider")->property("color").value<QColor>().name(), c.divider);
    }
    theme.set_color_scheme(scheme);
}

TEST_F(SettingsWindowTest, TabsAreSelectableListItems) {
    set_state("integration_available", true);
    set_window("current_tab", 1);
    const auto facts = accessible_facts_of("settings_tab_extraction");
    EXPECT_EQ(facts.first, QString("Extraction"));
    EXPECT_TRUE(facts.second);
    // Pressed through the accessibility interface, as a screen reader does it, with no mouse
    // event: the tab must still be selected.
    accessible_action(item("settings_tab_advanced"), QAccessibleActionInterface::pressAction());
    EXPECT_EQ(window_->property("current_tab").toInt(), 3);
}

// Adds the way into the reset question to the window fixture. The tests then read the dialog's
// items by name, and take_calls() for what reached the callbacks.
class ResetConfirmation : public SettingsWindowTest {
protected:
    // Goes through the page's real button, so the focus has a place to return to. Its ASSERTs
    // leave only this helper; a test calling it goes on after a failure.
    void open() {
        set_window("current_tab", 3);
        click(item("reset_settings_button"));
        ASSERT_TRUE(window_->property("reset_dialog_visible").toBool());
        ASSERT_NE(find("reset_dialog"), nullptr);
    }
};

// Reset is drawn and reported as the default: it has the focus and Return presses it.
TEST_F(ResetConfirmation, OpensOnResetTheDefaultThatReturnPresses) {
    set_window("current_tab", 3);
    QQuickItem* page = item("advanced_settings_page");
    open();
    // The same page object is still there: the question lies over the page and does not replace
    // it.
    EXPECT_EQ(find("advanced_settings_page"), page);
    EXPECT_EQ(focused_name(), "reset_dialog_reset");
    EXPECT_TRUE(item("reset_dialog_reset")->property("highlighted").toBool());
    EXPECT_FALSE(item("reset_dialog_cancel")->property("highlighted").toBool());
    // The focus is drawn even though a mouse click opened the question, so the user can see what
    // Return will press.
    EXPECT_TRUE(item("reset_dialog_reset")->property("visualFocus").toBool());
    key(Qt::Key_Return);
    EXPECT_FALSE(window_->property("reset_dialog_visible").toBool());
    EXPECT_EQ(find("reset_dialog"), nullptr);
    // The focus is given back to the button that opened the question.
    EXPECT_EQ(focused_name(), "reset_settings_button");
    EXPECT_EQ(take_calls(), Calls{"reset/closed"});
    // Cancel pressed by Return resets nothing.
    open();
    // One Tab leads from Reset, focused on opening, to Cancel.
    key(Qt::Key_Tab);
    EXPECT_EQ(focused_name(), "reset_dialog_cancel");
    key(Qt::Key_Return);
    EXPECT_FALSE(window_->property("reset_dialog_visible").toBool());
    // Empty, because the earlier reset was already taken out of the record: Cancel adds nothing.
    EXPECT_EQ(take_calls(), Calls{});
}

TEST_F(ResetConfirmation, TabCyclesTheButtonsAndEscapeClosesOnlyTheDialog) {
    open();
    // With two buttons both directions do the same: one press to Cancel, the next back to Reset.
    // Focus escaping to the window behind would show up as another name.
    for (int key_code : {Qt::Key_Tab, Qt::Key_Backtab}) {
        key(key_code);
        EXPECT_EQ(focused_name(), "reset_dialog_cancel");
        key(key_code);
        EXPECT_EQ(focused_name(), "reset_dialog_reset");
    }
    // Four keys were pressed inside the dialog, and the flag for the tabs behind it stays down.
    EXPECT_FALSE(window_->property("focus_from_keyboard").toBool());
    // A press on the backdrop leaves no button focused; Tab comes back to Cancel.
    QTest::mouseClick(window_.get(), Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
    settle();
    EXPECT_EQ(window_->property("current_tab").toInt(), 3);
    EXPECT_TRUE(window_->property("reset_dialog_visible").toBool());
    key(Qt::Key_Tab);
    EXPECT_EQ(focused_name(), "reset_dialog_cancel");
    // The first Escape is used up by the dialog and no close is reported. Only the second, with
    // the dialog gone, reaches the window and asks it to close.
    key(Qt::Key_Escape);
    EXPECT_FALSE(window_->property("reset_dialog_visible").toBool());
    EXPECT_EQ(take_calls(), Calls{});
    EXPECT_EQ(focused_name(), "reset_settings_button");
    key(Qt::Key_Escape);
    EXPECT_EQ(take_calls(), Calls{"close"});
}

TEST_F(ResetConfirmation, ResetAsksOnceWithTheDialogClosed) {
    // With no button focused (a press on the backdrop), Return still presses the default.
    open();
    // Takes the focus off both buttons, so Return has to be handled by the dialog itself.
    QTest::mouseClick(window_.get(), Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
    settle();
    key(Qt::Key_Return);
    EXPECT_EQ(take_calls(), Calls{"reset/closed"});
    EXPECT_EQ(focused_name(), "reset_settings_button");
    open();
    // The accessible press takes the same path as the key: one reset reported, not two.
    accessible_action(item("reset_dialog_reset"), QAccessibleActionInterface::pressAction());
    EXPECT_EQ(take_calls(), Calls{"reset/closed"});
}

TEST_F(ResetConfirmation, CardGeometryHidingAndThai) {
    window_->resize(600, 420);
    open();
    QQuickItem* card = item("reset_dialog_card");
    EXPECT_EQ(card->width(), 400);
    // Centred even in the narrowest window: (600 - 400) / 2 = 100.
    EXPECT_EQ(card->x(), 100);
    // Hiding the window must not answer the question: it is still open when the window is shown
    // again.
    window_->hide();
    settle();
    window_->show();
    settle();
    EXPECT_NE(find("reset_dialog"), nullptr);
    gui::Texts::instance().set_language(gui::ui_thai);
    settle();
    EXPECT_EQ(text_of("reset_dialog_title"), QString::fromUtf8("รีเซ็ตการตั้งค่าทั้งหมดหรือไม่"));
    // The language outlives this window, so it is put back for the tests that follow.
    gui::Texts::instance().set_language(gui::ui_english);
}

}  // namespace
}  // namespace vantrel::testing
