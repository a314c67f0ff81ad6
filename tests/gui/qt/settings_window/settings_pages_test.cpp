// The settings pages: each control bound both ways to the window's state, the
// texts that follow a choice or the language, and the conditional rows.
#include "gui/qt/support/settings_window_fixture.h"
#include "gui/qt/shared/texts.h"
#include "gui/qt/appearance/theme.h"

namespace vantrel::testing {
namespace {

using Calls = std::vector<std::string>;

// One Down key must move each list from index 0 to 1, and by the time the call is read the state
// property must hold the new index too. take_calls() hands over what was recorded and leaves the
// record empty, so each check sees only what happened since the one before.
TEST_F(SettingsWindowTest, ChoicesWriteTheirIndexBeforeTheCallback) {
    // The list's entries come from the state, so it needs at least two names here before the Down
    // key has somewhere to go.
    set_state("language_names", QStringList{"Use the system language", "English", "ไทย"});
    struct Case {
        int tab;
        const char* combo;
        const char* property;
        const char* call;
    };
    const Case cases[] = {
        {0, "language_combo", "language_choice", "language=1/1"},
        {0, "appearance_combo", "appearance_choice", "appearance=1/1"},
        {0, "after_extracting_combo", "after_extracting_choice", "after=1/1"},
        {1, "destination_combo", "destination_choice", "destination=1/1"},
        {1, "existing_files_combo", "existing_files_choice", "existing=1/1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.combo);
        // The tab is opened before item() looks for the combo, since each page's controls are
        // looked up while that page is showing.
        set_window("current_tab", c.tab);
        focus(item(c.combo));
        key(Qt::Key_Down);
        EXPECT_EQ(take_calls(), Calls{c.call});
        EXPECT_EQ(state_->property(c.property).toInt(), 1);
        // A write from the controller moves the list and reports nothing.
        set_state(c.property, 0);
        // The state went back from 1 to 0, so the list has to follow a real change; the empty
        // record next shows that such a write isn't taken for a user's choice.
        EXPECT_EQ(item(c.combo)->property("currentIndex").toInt(), 0);
        EXPECT_EQ(take_calls(), Calls{});
    }
    set_window("current_tab", 0);
    // The hint below says what the chosen look does.
    const char* hints[] = {"System follows the light or dark setting of the operating system.",
                           "The windows stay light, whatever the operating system is set to.",
                           "The windows stay dark, whatever the operating system is set to."};
    // The loop above left this choice at 0, so starting with 1 makes every step a change. Ending
    // with 2 leaves Dark selected, which the checks below rely on.
    for (int choice : {1, 0, 2}) {
        set_state("appearance_choice", choice);
        EXPECT_EQ(text_of("appearance_hint"), hints[choice]) << choice;
        EXPECT_EQ(accessible_name(item("appearance_hint")), hints[choice]) << choice;
    }
    EXPECT_EQ(item("appearance_combo")->property("displayText").toString(), "Dark");
    EXPECT_EQ(accessible_name(item("appearance_combo")), "Appearance");
    // Another language keeps what each list shows.
    gui::Texts::instance().set_language(gui::ui_thai);
    // The language is changed directly on the shared Texts object, so pending events are run
    // before any text is read.
    settle();
    // The entries are replaced by translated ones, yet index 2 has to stay selected: "Dark"
    // becomes its Thai name instead of the list falling back to its first entry.
    EXPECT_EQ(item("appearance_combo")->property("currentIndex").toInt(), 2);
    EXPECT_EQ(item("appearance_combo")->property("displayText").toString(), QString::fromUtf8("มืด"));
    EXPECT_EQ(text_of("language_label"), QString::fromUtf8("ภาษา"));
    EXPECT_EQ(text_of("appearance_hint"), QString::fromUtf8("หน้าต่างจะเป็นโหมดมืดเสมอ ไม่ว่าระบบปฏิบัติการจะตั้งไว้อย่างไร"));
    // Texts::instance() outlives this test, so English is put back for the tests that run after
    // it.
    gui::Texts::instance().set_language(gui::ui_english);
    settle();
    // Neither the appearance writes nor the two language changes may look like a user's choice.
    EXPECT_EQ(take_calls(), Calls{});
}

TEST_F(SettingsWindowTest, SwitchesFlipTheirValueBeforeTheCallback) {
    set_state("integration_available", true);
    struct Case {
        int tab;
        const char* choice;
        const char* property;
        const char* call;
    };
    const Case cases[] = {
        {0, "close_when_done_choice", "close_when_done_on", "close_when_done"},
        {1, "remove_archive_choice", "remove_archive_on", "remove_archive"},
        {1, "verify_first_choice", "verify_first_on", "verify_first"},
        {2, "context_menu_choice", "context_menu_on", "context_menu"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.choice);
        set_window("current_tab", c.tab);
        QQuickItem* row = item(c.choice);
        // The switches of all rows share one object name, so the search starts from the row and
        // not from the window.
        QQuickItem* toggle = row->findChild<QQuickItem*>("settings_choice_switch");
        // The starting value is read, not assumed, so a case works whether its switch begins on or
        // off. From off, the mouse turns it on, Space turns it off and the accessible action turns
        // it on again.
        const bool start = state_->flag(c.property);
        // Checks the state, the report and the drawn switch together. Because take_calls() empties
        // the record, a flip that reported twice, or not at all, fails here.
        auto expect_flip = [&](bool now) {
            EXPECT_EQ(state_->flag(c.property), now);
            EXPECT_EQ(take_calls(), Calls{std::string(c.call) + "=" + (now ? "on" : "off")});
            EXPECT_EQ(toggle->property("checked").toBool(), now);
        };
        click(toggle);
        expect_flip(!start);
        focus(toggle);
        key(Qt::Key_Space);
        expect_flip(start);
        // This third flip leaves the value at !start, so writing start back below is a real change
        // that the switch has to follow.
        accessible_action(toggle, QAccessibleActionInterface::toggleAction());
        expect_flip(!start);
        // The controller's write still moves the switch.
        set_state(c.property, start);
        EXPECT_EQ(toggle->property("checked").toBool(), start);
        EXPECT_EQ(take_calls(), Calls{});
        // A disabled switch ignores its accessible action.
        row->setEnabled(false);
        // Only the row was disabled; Qt Quick passes that on to its children, so the switch inside
        // is disabled as well.
        accessible_action(toggle, QAccessibleActionInterface::toggleAction());
        EXPECT_EQ(take_calls(), Calls{});
        EXPECT_EQ(state_->flag(c.property), start);
        // Enabled again so that the row is left as it was found before the next case opens its
        // tab.
        row->setEnabled(true);
    }
}

TEST_F(SettingsWindowTest, ExplanationsFollowTheirChoice) {
    struct Case {
        int tab;
        const char* property;
        // A QVariant lets one table hold both the integer choices and the boolean switches.
        QVariant value;
        const char* hint;
        const char* english_start;
        const char* thai_start;
    };
    // Only the start of each text is compared, but it must be long enough to tell the choices
    // apart: destinations 1 and 2 share a sentence up to "inside" or "next", and their Thai
    // prefixes also differ only in the last word. A choice of -1 is expected to give the same text
    // as 0.
    const Case cases[] = {
        {0, "after_extracting_choice", 1, "after_extracting_hint", "The destination folder opens", "โฟลเดอร์ปลายทาง"},
        {0, "after_extracting_choice", 0, "after_extracting_hint", "The result is shown", "แสดงผล"},
        {0, "after_extracting_choice", -1, "after_extracting_hint", "The result is shown", "แสดงผล"},
        {1, "remove_archive_on", true, "remove_archive_hint", "The archive is removed progressively", "ไฟล์บีบอัดจะถูกลบ"},
        {1, "remove_archive_on", false, "remove_archive_hint", "The archive is kept unchanged", "ไฟล์บีบอัดจะไม่ถูก"},
        {1, "destination_choice", 1, "destination_hint", "Each archive is extracted into a folder named after it inside",
         "แตกไฟล์แต่ละไฟล์บีบอัดลงในโฟลเดอร์ที่ตั้งชื่อตามไฟล์นั้น ภายใน"},
        {1, "destination_choice", 2, "destination_hint", "Each archive is extracted into a folder named after it, next",
         "แตกไฟล์แต่ละไฟล์บีบอัดลงในโฟลเดอร์ที่ตั้งชื่อตามไฟล์นั้น ไว้"},
        {1, "existing_files_choice", 1, "existing_files_hint", "Existing files are replaced", "แทนที่"},
        {1, "existing_files_choice", 2, "existing_files_hint", "Existing files are kept", "เก็บ"},
        {1, "existing_files_choice", 3, "existing_files_hint", "Each file already in the destination", "แสดงไฟล์"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.property) + " " + c.value.toString().toStdString());
        set_window("current_tab", c.tab);
        set_state(c.property, c.value);
        // Taken after the state is written and kept until the end of the case, so the last check
        // can compare it with the item found after three language changes.
        QQuickItem* hint = item(c.hint);
        EXPECT_TRUE(text_of(c.hint).startsWith(QString::fromUtf8(c.english_start))) << text_of(c.hint).toStdString();
        gui::Texts::instance().set_language(gui::ui_thai);
        settle();
        EXPECT_TRUE(text_of(c.hint).startsWith(QString::fromUtf8(c.thai_start))) << text_of(c.hint).toStdString();
        // Language number 2 is expected to show the English text too. Coming from Thai, the text
        // has to change for this check to pass.
        gui::Texts::instance().set_language(2);
        settle();
        EXPECT_TRUE(text_of(c.hint).startsWith(QString::fromUtf8(c.english_start)));
        gui::Texts::instance().set_language(gui::ui_english);
        settle();
        // Comparing pointers proves that the item was kept: a hint rebuilt with the right words
        // would still fail.
        EXPECT_EQ(find(c.hint), hint) << "the same text, changed in place";
    }
}

TEST_F(SettingsWindowTest, ReserveFieldReportsEveryEditOnce) {
    set_window("current_tab", 1);
    QQuickItem* field = item("keep_free_field");
    set_state("keep_free_text", "");
    // Clearing the field through the state is not an edit, so nothing is reported.
    EXPECT_EQ(take_calls(), Calls{});
    focus(field);
    type("2");
    // Each key gives one report holding the whole text so far, not just the new character: "2"
    // first, then "25" after the 5.
    EXPECT_EQ(take_calls(), Calls{"keep_free=2/2"});
    type("5");
    EXPECT_EQ(take_calls(), Calls{"keep_free=25/25"});
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(field);
    // The query gives null when the field has no accessible interface, and the next line would
    // then dereference it, so the test stops here.
    ASSERT_NE(face, nullptr);
    // Setting the accessible value replaces the whole text, so "25" becomes "3" and not "253", and
    // it is reported once like a typed edit.
    face->setText(QAccessible::Value, "3");
    settle();
    EXPECT_EQ(take_calls(), Calls{"keep_free=3/3"});
    EXPECT_EQ(accessible_name(field), "Reserved space");
    // What the user typed survives a visit to another tab.
    set_window("current_tab", 0);
    set_window("current_tab", 1);
    // The field is looked up again because leaving the tab may have ended the page that the
    // earlier pointer belongs to.
    EXPECT_EQ(item("keep_free_field")->property("text").toString(), "3");

    struct Case {
        bool valid;
        bool dark;
        const char* text;
        const char* colour;
    };
    // The theme is shared beyond this test, so its scheme is remembered here and put back after
    // the loop.
    const int scheme = gui::Theme::instance().color_scheme();
    for (const Case& c : {Case{true, false, "GB", "#000000"}, Case{false, false, "GB. Enter a number, such as 2 or 0.5.", "#c42b1c"},
                          Case{false, true, "GB. Enter a number, such as 2 or 0.5.", "#ff99a4"}}) {
        // Scheme 1 is dark and 2 is light. Between the last two cases only the scheme changes
        // while the entry stays invalid, so the error colour has to follow the theme on its own.
        gui::Theme::instance().set_color_scheme(c.dark ? 1 : 2);
        set_state("keep_free_valid", c.valid);
        EXPECT_EQ(text_of("keep_free_unit"), c.text);
        EXPECT_EQ(item("keep_free_unit")->property("color").value<QColor>().name(), c.colour);
    }
    gui::Theme::instance().set_color_scheme(scheme);
    // The unit sits 8 px right of the 90 px field.
    EXPECT_EQ(item("keep_free_field")->width(), 90);
    EXPECT_EQ(item("keep_free_unit")->x(), 98);
    EXPECT_EQ(take_calls(), Calls{});
}

TEST_F(SettingsWindowTest, FolderRowOnlyForAlwaysInAFolder) {
    set_window("current_tab", 1);
    // The hint's text follows the choice; its place only follows the row.
    QQuickItem* hint = item("destination_hint");
    set_state("destination_choice", 0);
    // Measured with choice 0, while the folder row is absent, as the base for the position check
    // below.
    const double without = hint->y();
    // The row must appear for 1 and go away again for 2; the out-of-range -1 must not bring it
    // back.
    for (int choice : {0, 1, 2, -1}) {
        set_state("destination_choice", choice);
        EXPECT_EQ(find("default_destination_row") != nullptr, choice == 1) << choice;
    }
    set_state("destination_choice", 1);
    QQuickItem* row = item("default_destination_row");
    // The hint moves down by the row plus the 6 px gap between rows: with a 32 px row, a hint at
    // 60 would move to 98.
    EXPECT_EQ(hint->y(), without + row->height() + 6);
    // Until a folder text is written, the field shows these words as its own text.
    EXPECT_EQ(item("default_destination_field")->property("text").toString(), "No folder chosen");
    set_state("destination_folder_text", "/srv/archives");
    EXPECT_EQ(item("default_destination_field")->property("text").toString(), "/srv/archives");
    click(item("default_destination_browse"));
    EXPECT_EQ(take_calls(), Calls{"browse"});
    // The accessible press has to take the same path as the click: one browse report, no more.
    accessible_action(item("default_destination_browse"), QAccessibleActionInterface::pressAction());
    EXPECT_EQ(take_calls(), Calls{"browse"});
    // Pressing the button only asks for a folder; the text stays as it was until the state is
    // written.
    EXPECT_EQ(state_->property("destination_folder_text").toString(), "/srv/archives");

    // Tab walks the page's controls in order, the Browse… button among them.
    focus(item("remove_archive_choice")->findChild<QQuickItem*>("settings_choice_switch"));
    std::vector<std::string> order = {focused_name()};
    // Five Tab presses after the starting control give six names. The destination choice must
    // still be 1 here, or the Browse… button would not be there to be reached.
    for (int i = 0; i < 5; ++i) {
        key(Qt::Key_Tab);
        order.push_back(focused_name());
    }
    // The first two names are equal because the page's two switches share an object name.
    const std::vector<std::string> expected = {"settings_choice_switch", "settings_choice_switch", "keep_free_field",
                                               "destination_combo", "default_destination_browse", "existing_files_combo"};
    EXPECT_EQ(order, expected);
}

TEST_F(SettingsWindowTest, IntegrationPageLabelAndResultLine) {
    set_state("integration_available", true);
    set_window("current_tab", 2);
    // Kind 7 stands for a value outside the named ones and gets the same general wording as 2.
    const std::pair<int, const char*> labels[] = {{0, "Show in the Explorer context menu"},
                                                  {1, "Show in the Finder context menu"},
                                                  {2, "Show in the file manager's context menu"},
                                                  {7, "Show in the file manager's context menu"}};
    for (const auto& [kind, label] : labels) {
        set_state("file_manager_kind", kind);
        EXPECT_EQ(item("context_menu_choice")->property("text").toString(), label);
    }
    gui::Texts::instance().set_language(gui::ui_thai);
    settle();
    // The loop ended with kind 7, so this is the general label in Thai.
    EXPECT_EQ(item("context_menu_choice")->property("text").toString(), QString::fromUtf8("แสดงในเมนูคลิกขวาของตัวจัดการไฟล์"));
    EXPECT_TRUE(text_of("context_menu_hint").contains("Vantrel"));
    gui::Texts::instance().set_language(gui::ui_english);
    settle();

    QQuickItem* line = item("context_menu_message_label");
    EXPECT_FALSE(line->isVisible());
    // Taken while the result line is hidden, when it must add neither its height nor a gap to the
    // page.
    const double page_height = item("integration_settings_page")->height();
    // A single space is enough to make the line visible, as the text is then no longer empty.
    set_state("context_menu_message", " ");
    EXPECT_TRUE(line->isVisible());
    // Once shown, the line adds its own height and the 20 px gap between groups.
    EXPECT_EQ(item("integration_settings_page")->height(), page_height + 20 + line->height());
    const int scheme = gui::Theme::instance().color_scheme();
    // The light scheme is fixed first because the error colour differs between light and dark.
    gui::Theme::instance().set_color_scheme(2);
    set_state("context_menu_message_is_error", true);
    EXPECT_EQ(line->property("color").value<QColor>().name(), "#c42b1c");
    set_state("context_menu_message_is_error", false);
    // Leaving the error state recolours the same item; it does not put another in its place.
    EXPECT_EQ(find("context_menu_message_label"), line);
    EXPECT_NE(line->property("color").value<QColor>().name(), "#c42b1c");
    gui::Theme::instance().set_color_scheme(scheme);
    // The window holds the state: a new page shows it again.
    set_state("context_menu_message", "Context menu entries added.");
    set_state("context_menu_on", true);
    set_window("current_tab", 0);
    set_window("current_tab", 2);
    // Looked up by name again, since the earlier pointer belonged to the page before the tab
    // changed.
    EXPECT_EQ(text_of("context_menu_message_label"), "Context menu entries added.");
    EXPECT_TRUE(item("context_menu_choice")->property("checked").toBool());
}

TEST_F(SettingsWindowTest, AdvancedPageShowButtonAndReset) {
    set_window("current_tab", 3);
    QQuickItem* show = item("show_settings_file_button");
    // With no settings file text the button is disabled, and neither a click nor an accessible
    // press may report anything.
    EXPECT_FALSE(show->isEnabled());
    click(show);
    accessible_action(show, QAccessibleActionInterface::pressAction());
    EXPECT_EQ(take_calls(), Calls{});
    QQuickItem* page = item("advanced_settings_page");
    set_state("settings_file_text", "/home/u/.config/Vantrel/settings.json");
    EXPECT_TRUE(show->isEnabled());
    // The button was enabled within the existing page; the page was not rebuilt for it.
    EXPECT_EQ(find("advanced_settings_page"), page);
    click(show);
    EXPECT_EQ(take_calls(), Calls{"show_file"});

    const std::pair<int, const char*> texts[] = {
        {0, "Show in Explorer"}, {1, "Show in Finder"}, {2, "Show in the file manager"}, {255, "Show in the file manager"}};
    // 255 gets the general wording like 2, and being last it also decides which Thai text is
    // expected below.
    for (const auto& [kind, text] : texts) {
        set_state("file_manager_kind", kind);
        EXPECT_EQ(show->property("text").toString(), text);
    }
    gui::Texts::instance().set_language(gui::ui_thai);
    settle();
    EXPECT_EQ(show->property("text").toString(), QString::fromUtf8("แสดงในตัวจัดการไฟล์"));
    gui::Texts::instance().set_language(gui::ui_english);
    settle();

    // Tab goes from the show button to the reset button.
    focus(show);
    // The show button must be enabled by now, because Tab passes over disabled controls.
    key(Qt::Key_Tab);
    EXPECT_EQ(focused_name(), "reset_settings_button");
    EXPECT_GE(item("reset_settings_button")->height(), 32);
    click(item("reset_settings_button"));
    // The click only opens the dialog. The empty record that follows shows that nothing has been
    // reset or reported yet.
    EXPECT_TRUE(window_->property("reset_dialog_visible").toBool());
    EXPECT_EQ(take_calls(), Calls{});
}

TEST_F(SettingsWindowTest, TextStylesFollowTheDarkFlag) {
    struct Case {
        int scheme;
        const char* title;
        const char* explanation;
    };
    const int scheme = gui::Theme::instance().color_scheme();
    // Both items are fetched once and kept through the scheme changes, so they have to recolour in
    // place.
    QQuickItem* title = item("language_label");
    QQuickItem* explanation = item("appearance_hint");
    for (const Case& c : {Case{2, "#000000", "#2b3445"}, Case{1, "#ffffff", "#c9d2e0"}}) {
        gui::Theme::instance().set_color_scheme(c.scheme);
        settle();
        EXPECT_EQ(title->property("color").value<QColor>().name(), c.title);
        EXPECT_EQ(explanation->property("color").value<QColor>().name(), c.explanation);
    }
    gui::Theme::instance().set_color_scheme(scheme);
    EXPECT_EQ(title->property("font").value<QFont>().weight(), QFont::DemiBold);
    EXPECT_EQ(explanation->property("font").value<QFont>().weight(), QFont::Normal);
    EXPECT_EQ(explanation->property("font").value<QFont>().pixelSize(), 12);
    EXPECT_EQ(accessible_name(explanation), text_of("appearance_hint"));
}

TEST_F(SettingsWindowTest, PagesSpanTheAreaAndWrapWhenNarrowed) {
    for (int tab : {0, 1}) {
        set_window("current_tab", tab);
        const char* page_name = tab == 0 ? "general_settings_page" : "extraction_settings_page";
        QQuickItem* page = item(page_name);
        const double area_width = window_->property("page_area_width").toDouble();
        // The page leaves 24 px free on each side, 48 in all: an area 600 px wide gives a page of
        // 552 starting at x 24.
        EXPECT_EQ(page->width(), area_width - 48) << page_name;
        EXPECT_EQ(page->mapToItem(item("settings_page_area"), QPointF(0, 0)).x(), 24);
        // Groups 20 apart, their rows 6 apart.
        const QList<QQuickItem*> groups = page->childItems();
        // Starts at 1 because each group is measured from the bottom edge of the one before it.
        for (qsizetype i = 1; i < groups.size(); ++i)
            EXPECT_EQ(groups[i]->y(), groups[i - 1]->y() + groups[i - 1]->height() + 20) << page_name << i;
        const QList<QQuickItem*> rows = groups[0]->childItems();
        // Only the first group's rows are measured, and a hidden row is skipped because it has no
        // place of its own in the column.
        for (qsizetype i = 1; i < rows.size(); ++i)
            if (rows[i]->isVisible()) {
                EXPECT_EQ(rows[i]->y(), rows[i - 1]->y() + rows[i - 1]->height() + 6);
            }
    }
    const char* combos[] = {"destination_combo", "existing_files_combo"};
    for (const char* combo : combos) {
        // The loop ended on tab 1, so the extraction page and its lists are the ones showing here.
        EXPECT_GE(item(combo)->width(), 260) << combo;
        EXPECT_LE(item(combo)->width(), item("extraction_settings_page")->width()) << combo;
        EXPECT_GE(item(combo)->height(), 32) << combo;
    }
    // Narrower: the explanation takes more lines and pushes the rows below.
    QQuickItem* hint = item("keep_free_hint");
    QQuickItem* below = item("extraction_destination_group");
    window_->resize(1400, 580);
    settle();
    // The numbers are copied out because the item itself changes when the window is narrowed, and
    // they must come from the wide layout.
    const double hint_height = hint->height();
    const double below_y = below->y();
    window_->resize(600, 420);
    settle();
    EXPECT_GT(hint->height(), hint_height);
    EXPECT_GT(below->y(), below_y);
    // The list keeps its minimum width even in the narrow window.
    EXPECT_GE(item("destination_combo")->width(), 260);
}

TEST_F(SettingsWindowTest, GeneralPageTabOrder) {
    focus(item("language_combo"));
    std::vector<std::string> order = {focused_name()};
    // Three Tab presses after the language list give four names. The General page is already
    // showing when the test starts, so no tab is opened first.
    for (int i = 0; i < 3; ++i) {
        key(Qt::Key_Tab);
        order.push_back(focused_name());
    }
    const std::vector<std::string> expected = {"language_combo", "appearance_combo", "after_extracting_combo",
                                               "settings_choice_switch"};
    EXPECT_EQ(order, expected);
    for (const char* combo : {"language_combo", "appearance_combo", "after_extracting_combo"})
        EXPECT_GE(item(combo)->width(), 260) << combo;
    EXPECT_EQ(accessible_name(item("after_extracting_combo")), "After extracting");
}

}  // namespace
}  // namespace vantrel::testing
