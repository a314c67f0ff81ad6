// The settings window's controller: what it fills, what each callback
// stores and saves, the default-destination dialog, the reserve, the reset
// and the context-menu switch.
#include "gui/qt/settings_window/settings_controller.h"
#include "gui/qt/shared/texts.h"
#include "gui/qt/appearance/theme.h"
#include "gui/qt/shared/ui_process.h"
#include "gui/settings/settings_file.h"
#include "gui/qt/support/event_wait.h"

#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace vantrel::gui {
namespace {
namespace fs = std::filesystem;

// Runs a real SettingsController on a real QML engine, with its services and peers replaced by
// lambdas that only record. A test opens the controller, sets a property and fires its callback as
// a page would, then compares three things: the records below, the controller's own settings, and
// the properties shown back on the window state. The context-menu service is left empty here, and
// the derived ContextMenuSwitch tests then see real files written.
class SettingsControllerTest : public ::testing::Test {
protected:
    // The engine has to be prepared before open() builds a controller and its window on it.
    void SetUp() override { prepare_engine(engine_); }
    // Theme and Texts are single instances shared by every test in the process. A test that picked
    // Thai or the dark appearance would otherwise make the English texts expected by the next one
    // fail.
    void TearDown() override {
        Theme::instance().set_color_scheme(2);
        Texts::instance().set_language(ui_english);
    }

    // May be called several times in one test: each call replaces the controller, and the
    // reference returned by the call before then dangles. The records are not cleared, so counts
    // run on across calls. Passing nullopt as the file stands for a program that has no settings
    // file.
    SettingsController& open(Settings settings = {}, std::optional<fs::path> file = fs::path("/cfg/Vantrel/settings.json")) {
        SettingsServices services{
            .save = [this](const Settings& snapshot, const fs::path& path) {
                // One entry per save, so the size of saved_ counts the saves and back() is the
                // latest. Nothing is written to disk.
                saved_.push_back(snapshot);
                saved_path_ = path;
            },
            .choose_folder =
                [this](QQuickWindow*, const QString& title, const ChosenFolder& start,
                       std::function<void(ChosenFolder)> answer) {
                    // No dialog appears. The request is noted and its answer kept, so the test
                    // decides when the user answers, or does other things first while the dialog
                    // counts as open.
                    dialog_titles_.push_back(title.toStdString());
                    dialog_start_ = start;
                    // Only the latest answer is held; a second request let through while one is
                    // pending would replace it.
                    pending_answer_ = std::move(answer);
                },
            .open_folder = [this](const fs::path& folder, OpenAnswer answer) {
                // Answers inside the call with the value opener_answer_ has at that moment, so a
                // test must set it before it asks for the folder.
                opened_.push_back(folder);
                answer(opener_answer_);
            },
            .change_context_menu = {},
        };
        // Stands for the rest of the program: one count of change notices and a list of the
        // reserve texts passed on. The two peers left empty are not observed by these tests.
        SettingsPeers peers{
            .settings_changed = [this] { ++peer_updates_; },
            .reserve_typed = [this](const QString& text) { reserve_typed_.push_back(text.toStdString()); },
            .context_menu_changed = {},
            .transient_message = {},
        };
        // The new controller is built before the assignment destroys the old one, so on a second
        // open() both exist on the engine for a moment.
        controller_ = std::make_unique<SettingsController>(engine_, std::move(settings), std::move(file),
                                                           std::move(services), std::move(peers));
        controller_->show_settings();
        EXPECT_NE(controller_->window(), nullptr);
        return *controller_;
    }
    // Needs open() or another controller with a shown window first, as both pointers are followed
    // unchecked.
    SettingsWindowState& state() { return *controller_->window_state(); }
    // As a page does it: the property first, then the callback.
    void pick(const char* property, int index, void (SettingsWindowState::*callback)(int)) {
        state().set(property, index);
        (state().*callback)(index);
    }
    // Plays the user's answer: a path for a folder chosen, nullopt for a cancel. The ASSERT leaves
    // only this helper, so a test goes on after a missing dialog, with the failure recorded.
    void answer_dialog(ChosenFolder folder) {
        ASSERT_TRUE(pending_answer_);
        // The member is emptied before the answer runs. An answer that asked for another dialog
        // could then store its callback without losing it, and answering the same dialog twice
        // fails at the ASSERT above.
        auto answer = std::exchange(pending_answer_, nullptr);
        answer(std::move(folder));
    }

    // Declared before the controller, so it is destroyed after it: members go in reverse order.
    QQmlEngine engine_;
    std::unique_ptr<SettingsController> controller_;
    std::vector<Settings> saved_;
    fs::path saved_path_;
    std::vector<std::string> dialog_titles_;
    ChosenFolder dialog_start_;
    std::function<void(ChosenFolder)> pending_answer_;
    std::vector<fs::path> opened_;
    OpenOutcome opener_answer_ = OpenOutcome::Opened;
    int peer_updates_ = 0;
    std::vector<std::string> reserve_typed_;
};

TEST_F(SettingsControllerTest, OneWindowRaisedAgainUnchanged) {
    SettingsController& controller = open();
    QQuickWindow* window = controller.window();
    EXPECT_TRUE(window->isVisible());
    // Any tab other than the first will do. Finding 3 again after hiding and showing proves that
    // the window was kept and not built anew.
    window->setProperty("current_tab", 3);
    controller.hide_settings_window();
    EXPECT_FALSE(window->isVisible());
    controller.show_settings();
    EXPECT_EQ(controller.window(), window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->property("current_tab").toInt(), 3);
    // Escape's callback hides it.
    state().close_requested();
    EXPECT_FALSE(window->isVisible());
}

TEST_F(SettingsControllerTest, FillFromTheRecord) {
    struct Case {
        std::optional<std::string> language;
        int language_choice;
        std::uint64_t keep_free;
        const char* keep_free_text;
    };
    // The reserve is stored in bytes and shown in units of 1000000000: 1250000000 becomes "1.25"
    // and 2000000000 plain "2". Choice 0 is the system's language, used both for no stored
    // language and for one the window does not offer, such as "fr".
    const Case cases[] = {{"en", 1, 2000000000, "2"}, {"th", 2, 500000000, "0.5"},
                          {std::nullopt, 0, 1250000000, "1.25"}, {"fr", 0, 2500000000, "2.5"}};
    for (const Case& c : cases) {
        Settings settings;
        settings.language = c.language;
        settings.keep_free = c.keep_free;
        settings.keep_archive = true;
        settings.existing_files = ExistingFiles::Skip;
        settings.destination_folder = fs::path("/srv/out");
        open(settings);
        EXPECT_EQ(state().property("language_choice").toInt(), c.language_choice);
        EXPECT_EQ(state().property("language_names").toStringList().size(), 3);
        EXPECT_EQ(state().property("keep_free_text").toString(), c.keep_free_text);
        EXPECT_TRUE(state().flag("keep_free_valid"));
        // The switch is the inverse of the stored field: keep_archive true shows as "remove the
        // archive" off.
        EXPECT_FALSE(state().flag("remove_archive_on"));
        EXPECT_EQ(state().property("existing_files_choice").toInt(), 2);
        EXPECT_EQ(state().property("destination_folder_text").toString(), "/srv/out");
        EXPECT_EQ(state().property("file_manager_kind").toInt(), file_manager_generic);
        EXPECT_TRUE(state().flag("integration_available"));
        EXPECT_EQ(state().property("settings_file_text").toString(), "/cfg/Vantrel/settings.json");
    }
    // Covers all four openings, since open() does not clear the records: filling the window must
    // not look like a user's change and cause a save.
    EXPECT_TRUE(saved_.empty());
}

TEST_F(SettingsControllerTest, ChoicesAndSwitchesAreStoredAndSaved) {
    open();
    pick("existing_files_choice", 1, &SettingsWindowState::existing_files_chosen);
    pick("after_extracting_choice", 1, &SettingsWindowState::after_extracting_chosen);
    // Switching removal off has to arrive as keep_archive = true in the record expected below.
    state().set("remove_archive_on", false);
    state().remove_archive_switched();
    state().set("verify_first_on", true);
    state().verify_first_switched();
    state().set("close_when_done_on", false);
    state().close_when_done_switched();
    // Two choices and three switches, each saved at once and on its own. The ASSERT also protects
    // the calls to back() that follow.
    ASSERT_EQ(saved_.size(), 5u);
    EXPECT_EQ(saved_path_, "/cfg/Vantrel/settings.json");
    Settings expected;
    expected.existing_files = ExistingFiles::Replace;
    expected.after_extracting = AfterExtracting::OpenFolder;
    expected.keep_archive = true;
    expected.verify_first = true;
    expected.close_when_done = false;
    // Comparing the whole record also catches a callback that changes a field other than its own.
    EXPECT_EQ(saved_.back(), expected);
    EXPECT_EQ(controller_->settings(), expected);
    EXPECT_EQ(peer_updates_, 5);

    // Language: the code, or no key at all for the system's.
    pick("language_choice", 2, &SettingsWindowState::language_chosen);
    // Checked first because the next line reads the text through the result, which must hold one.
    ASSERT_TRUE(settings_json(saved_.back()).ok());
    EXPECT_NE(settings_json(saved_.back())->find("\"language\": \"th\""), std::string::npos);
    EXPECT_EQ(Texts::instance().language(), static_cast<int>(ui_thai));
    // Changing the language replaces the list of names while the window is open. Entry 0 is now in
    // Thai, and the next check makes sure that the choice of entry 2 survives the new list.
    EXPECT_EQ(state().property("language_names").toStringList().value(0), QString::fromUtf8("ใช้ภาษาของระบบ"));
    EXPECT_EQ(state().property("language_choice").toInt(), 2);
    pick("language_choice", 0, &SettingsWindowState::language_chosen);
    // Choice 0 must leave the key out altogether, which reads back as no stored language in the
    // fill test above.
    EXPECT_EQ(settings_json(saved_.back())->find("\"language\""), std::string::npos);

    pick("appearance_choice", 2, &SettingsWindowState::appearance_chosen);
    EXPECT_TRUE(Theme::instance().dark());
    EXPECT_EQ(saved_.back().appearance, Appearance::Dark);
}

TEST_F(SettingsControllerTest, WithoutASettingsFileNothingIsSaved) {
    open({}, std::nullopt);
    EXPECT_EQ(state().property("settings_file_text").toString(), "");
    pick("existing_files_choice", 2, &SettingsWindowState::existing_files_chosen);
    EXPECT_TRUE(saved_.empty());
    // The choice still takes effect in memory and on the page; only the save is left out.
    EXPECT_EQ(controller_->settings().existing_files, ExistingFiles::Skip);
    EXPECT_EQ(state().property("existing_files_choice").toInt(), 2);
    state().show_settings_file_requested();
    // Without a file there is no folder to show, so the opener must not even be called.
    EXPECT_TRUE(opened_.empty());
}

// A folder nothing could show is named on the page with why; one shown clears it.
TEST_F(SettingsControllerTest, ShowTheSettingsFilesFolder) {
    open();
    // Reads the property afresh at each call, as the waits below poll it until it changes.
    const auto note = [this] { return state().property("open_folder_note").toString().toStdString(); };
    opener_answer_ = OpenOutcome::Failed;
    state().show_settings_file_requested();
    // The opener is given the folder that holds the file, not the file: /cfg/Vantrel for
    // /cfg/Vantrel/settings.json.
    EXPECT_EQ(opened_, std::vector<fs::path>{"/cfg/Vantrel"});
    // An ASSERT, because the last check waits for an empty note and would pass without proving
    // anything if no note had ever appeared.
    ASSERT_TRUE(vantrel::testing::wait_until([&] { return !note().empty(); }));
    EXPECT_EQ(note(), "The folder cannot be opened: the desktop's opener (xdg-open) failed. The files are in /cfg/Vantrel.");
    opener_answer_ = OpenOutcome::Opened;
    state().show_settings_file_requested();
    EXPECT_TRUE(vantrel::testing::wait_until([&] { return note().empty(); }));
}

TEST_F(SettingsControllerTest, AlwaysInAFolderAsksForOneFirst) {
    open();
    // None stored: a dialog, nothing stored; cancelled, the choice goes back.
    pick("destination_choice", 1, &SettingsWindowState::destination_chosen);
    EXPECT_EQ(dialog_titles_, std::vector<std::string>{"Select the default destination folder"});
    EXPECT_TRUE(saved_.empty());
    // A cancel has to put the choice back to 0, as the page had already moved it to 1 before its
    // callback ran.
    answer_dialog(std::nullopt);
    EXPECT_EQ(state().property("destination_choice").toInt(), 0);
    EXPECT_TRUE(saved_.empty());

    // A folder chosen: mode and folder, saved once.
    pick("destination_choice", 1, &SettingsWindowState::destination_chosen);
    // Taken just before the answer, so the check below counts the notices of this one step: mode
    // and folder together give one notice, as they give one save.
    const int updates = peer_updates_;
    answer_dialog(fs::path("/srv/out"));
    ASSERT_EQ(saved_.size(), 1u);
    EXPECT_EQ(saved_.back().destination, DestinationMode::Folder);
    EXPECT_EQ(saved_.back().destination_folder, fs::path("/srv/out"));
    EXPECT_EQ(peer_updates_, updates + 1);
    EXPECT_EQ(state().property("destination_folder_text").toString(), "/srv/out");
    EXPECT_EQ(state().property("destination_choice").toInt(), 1);

    // Back and forth with a folder stored: no dialog.
    pick("destination_choice", 0, &SettingsWindowState::destination_chosen);
    pick("destination_choice", 1, &SettingsWindowState::destination_chosen);
    // Still the two dialogs from before, the cancelled one and the answered one. With a folder
    // stored, switching the mode needs no question.
    EXPECT_EQ(dialog_titles_.size(), 2u);
    EXPECT_EQ(saved_.back().destination, DestinationMode::Folder);

    // Browse… starts in the stored folder; one dialog at a time.
    state().choose_destination_folder_requested();
    // The second request comes while the first is unanswered and must be ignored: the count goes
    // from 2 to 3, not to 4.
    state().choose_destination_folder_requested();
    EXPECT_EQ(dialog_titles_.size(), 3u);
    EXPECT_EQ(dialog_start_, fs::path("/srv/out"));
    // Switched back while it is open: its later answer is dropped.
    pick("destination_choice", 0, &SettingsWindowState::destination_chosen);
    // Read after the switch back, which is a stored change itself; from here on the late answer
    // must add nothing.
    const std::size_t saves = saved_.size();
    answer_dialog(fs::path("/srv/other"));
    EXPECT_EQ(saved_.size(), saves);
    // Going back to the archive's own folder keeps the stored folder, so a later switch can use it
    // again without asking.
    EXPECT_EQ(controller_->settings().destination_folder, fs::path("/srv/out"));
    EXPECT_EQ(controller_->settings().destination, DestinationMode::NextToArchive);
    EXPECT_EQ(state().property("destination_choice").toInt(), 0);
}

TEST_F(SettingsControllerTest, ReserveTypedOnThePage) {
    open();
    struct Case {
        const char* text;
        bool valid;
        std::uint64_t stored;
    };
    // The cases run in order on one controller, and a refused text keeps the value before it:
    // "abc" leaves the default 2000000000, "-" leaves the 1001000000 from "1.001". A comma counts
    // as a decimal sign like the point, so "0,5" is 500000000, and three digits after a point are
    // still a fraction.
    const Case cases[] = {{"abc", false, 2000000000}, {"0,5", true, 500000000}, {"1.001", true, 1001000000},
                          {"-", false, 1001000000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::size_t saves = saved_.size();
        state().set("keep_free_text", QString::fromUtf8(c.text));
        state().keep_free_edited(QString::fromUtf8(c.text));
        EXPECT_EQ(state().flag("keep_free_valid"), c.valid);
        EXPECT_EQ(controller_->settings().keep_free, c.stored);
        // The bool becomes the expected number of saves: one for a valid text, none for a refused
        // one.
        EXPECT_EQ(saved_.size(), saves + (c.valid ? 1 : 0));
        // The field is left as typed, valid or not. Rewriting "0,5" as "0.5" would disturb a user
        // in the middle of typing.
        EXPECT_EQ(state().property("keep_free_text").toString(), QString::fromUtf8(c.text));
    }
    // Peers hear of valid texts only, in the user's own spelling.
    EXPECT_EQ(reserve_typed_, (std::vector<std::string>{"0,5", "1.001"}));
}

TEST_F(SettingsControllerTest, ResetGivesTheDefaultsEverywhereButTheContextMenu) {
    Settings changed;
    changed.language = "th";
    changed.appearance = Appearance::Dark;
    changed.keep_free = 5000000000;
    changed.verify_first = true;
    changed.keep_archive = true;
    changed.destination = DestinationMode::Folder;
    changed.destination_folder = fs::path("/srv/out");
    changed.existing_files = ExistingFiles::Skip;
    open(changed);
    // Set on the window state directly, because the switch is not part of the Settings record. It
    // must still be on after the reset.
    state().set("context_menu_on", true);
    // Stands for a refused text in the field: the reset has to clear the mark as well as put back
    // the number.
    state().set("keep_free_valid", false);
    // Left unanswered on purpose, so that its answer can arrive after the reset at the end of the
    // test.
    state().choose_destination_folder_requested();

    state().reset_requested();
    EXPECT_EQ(controller_->settings(), Settings{});
    ASSERT_FALSE(saved_.empty());
    EXPECT_EQ(saved_.back(), Settings{});
    EXPECT_EQ(state().property("language_choice").toInt(), 0);
    EXPECT_EQ(state().property("appearance_choice").toInt(), 0);
    EXPECT_EQ(state().property("keep_free_text").toString(), "2");
    EXPECT_TRUE(state().flag("keep_free_valid"));
    EXPECT_FALSE(state().flag("verify_first_on"));
    EXPECT_TRUE(state().flag("remove_archive_on"));
    EXPECT_EQ(state().property("destination_choice").toInt(), 0);
    EXPECT_EQ(state().property("destination_folder_text").toString(), "");
    EXPECT_EQ(state().property("existing_files_choice").toInt(), 0);
    // The reset passes the new reserve on to the peer as text, just as typing it would.
    EXPECT_EQ(reserve_typed_, std::vector<std::string>{"2"});
    EXPECT_TRUE(state().flag("context_menu_on"));
    EXPECT_EQ(Theme::instance().color_scheme(), 0);
    // The dialog asked for before the reset no longer counts.
    const std::size_t saves = saved_.size();
    answer_dialog(fs::path("/srv/late"));
    EXPECT_EQ(saved_.size(), saves);
    EXPECT_EQ(controller_->settings(), Settings{});
}

// The program's own chooser (no portal in the tests): it starts at home when
// no folder is stored, is titled, leaves with its tab, and a cancel returns
// the choice to what is stored.
TEST_F(SettingsControllerTest, TheProgramsChooserStartsAtHomeAndLeavesWithItsTab) {
    // Built without services or peers, so the controller falls back on its own folder chooser
    // instead of the recording lambda.
    controller_ = std::make_unique<SettingsController>(engine_, Settings{}, std::nullopt);
    controller_->show_settings();
    // Looks the chooser up among the visible top-level windows each time, as it comes and goes.
    // The cast on the null gives both returns the same type, which the deduced return type
    // requires.
    const auto chooser = [] {
        for (QWindow* window : QGuiApplication::topLevelWindows())
            if (window->objectName() == "chooser_window" && window->isVisible()) return window;
        return static_cast<QWindow*>(nullptr);
    };
    struct Case {
        const char* name;
        std::function<void()> leave;
    };
    // Two ways to leave: another tab selected, or the whole settings window hidden. Both must end
    // like a cancel.
    for (const Case& c : {Case{"tab", [this] { controller_->window()->setProperty("current_tab", 0); }},
                          Case{"window", [this] { controller_->hide_settings_window(); }}}) {
        // Both lines are needed in each round, because the case before has left the destination's
        // tab or hidden the window.
        controller_->show_settings();
        controller_->window()->setProperty("current_tab", 1);
        pick("destination_choice", 1, &SettingsWindowState::destination_chosen);
        QWindow* shown = chooser();
        ASSERT_NE(shown, nullptr) << c.name;
        EXPECT_EQ(shown->title(), "Select the default destination folder") << c.name;
        EXPECT_EQ(shown->property("chooser").value<QObject*>()->property("folder_text").toString(),
                  QString::fromStdString(std::getenv("HOME"))) << c.name;
        // The settings window takes no presses meanwhile.
        EXPECT_FALSE(controller_->window()->contentItem()->isEnabled()) << c.name;
        c.leave();
        EXPECT_EQ(chooser(), nullptr) << c.name;
        EXPECT_TRUE(controller_->window()->contentItem()->isEnabled()) << c.name;
        EXPECT_EQ(state().property("destination_choice").toInt(), 0) << c.name;
        EXPECT_EQ(controller_->settings().destination, DestinationMode::NextToArchive) << c.name;
        // Deletes now what was only marked for deletion, so the next round does not start with
        // leftovers of this chooser.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The real file-manager entries below the tests' own data folder.
class ContextMenuSwitch : public SettingsControllerTest {
protected:
    // XDG_DATA_HOME must be set by the test environment: a path cannot be built from the null
    // pointer that getenv gives otherwise.
    fs::path data_home() const { return std::getenv("XDG_DATA_HOME"); }
    fs::path archive_menu() const { return data_home() / "kio/servicemenus/vantrel-archive.desktop"; }
    // Runs the event loop until a message shows, for 30 seconds at most. A message already there
    // ends the wait at once, so waiting after a second flip works only because the switch clears
    // the old text before its callback returns.
    void wait_for_message() {
        EXPECT_TRUE(QTest::qWaitFor([this] { return !state().property("context_menu_message").toString().isEmpty(); },
                                    30000));
    }
    // The property first, then the callback, in the order a page uses.
    void flip(bool on) {
        state().set("context_menu_on", on);
        state().context_menu_switched();
    }
};

TEST_F(ContextMenuSwitch, OnAndOffWriteAndRemoveTheEntries) {
    open();
    flip(true);
    wait_for_message();
    EXPECT_EQ(state().property("context_menu_message").toString(), "Context menu entries added.");
    EXPECT_FALSE(state().flag("context_menu_message_is_error"));
    EXPECT_TRUE(fs::exists(archive_menu()));
    flip(false);
    wait_for_message();
    EXPECT_EQ(state().property("context_menu_message").toString(), "Context menu entries removed.");
    EXPECT_FALSE(fs::exists(archive_menu()));
}

TEST_F(ContextMenuSwitch, QuickTogglesEndAsTheLastRequest) {
    open();
    // Four requests without a wait between them, the last one off. Whatever becomes of the earlier
    // ones, the files, the message and the switch must agree with the last.
    for (bool on : {true, false, true, false}) flip(on);
    wait_for_message();
    EXPECT_EQ(state().property("context_menu_message").toString(), "Context menu entries removed.");
    EXPECT_FALSE(state().flag("context_menu_on"));
    // Let any outcome still queued arrive: none may change the result.
    QTest::qWait(300);
    EXPECT_EQ(state().property("context_menu_message").toString(), "Context menu entries removed.");
    EXPECT_FALSE(fs::exists(archive_menu()));
}

// Nautilus shows the scripts' file names: a new UI language renames them.
TEST_F(ContextMenuSwitch, ALanguageChangeRenamesTheRegisteredScripts) {
    open();
    flip(true);
    wait_for_message();
    const fs::path english = data_home() / "nautilus/scripts/Vantrel/02 Extract here";
    const fs::path thai = data_home() / "nautilus/scripts/Vantrel/02 แตกไฟล์ที่นี่";
    EXPECT_TRUE(fs::exists(english));
    pick("language_choice", 2, &SettingsWindowState::language_chosen);
    // Waits for both halves of the rename: the Thai name present and the English one gone. Entries
    // under both names would not do.
    EXPECT_TRUE(QTest::qWaitFor([&] { return fs::exists(thai) && !fs::exists(english); }, 30000));
    pick("language_choice", 1, &SettingsWindowState::language_chosen);
    EXPECT_TRUE(QTest::qWaitFor([&] { return fs::exists(english) && !fs::exists(thai); }, 30000));
    // The tests share one data folder, so the entries are removed again for the next test.
    flip(false);
    wait_for_message();
}

TEST_F(ContextMenuSwitch, AFailureTurnsTheSwitchBack) {
    open();
    // A file where the entries' first folder must be made (earlier tests
    // leave that folder empty behind them).
    fs::remove_all(data_home() / "kio");
    // The temporary stream closes at the end of the statement, so the file is complete on disk
    // before the switch is flipped.
    std::ofstream(data_home() / "kio") << "in the way";
    flip(true);
    wait_for_message();
    // Removed before the checks, so the obstacle is gone for later tests whatever these find.
    fs::remove(data_home() / "kio");
    EXPECT_TRUE(state().flag("context_menu_message_is_error"));
    EXPECT_TRUE(state().property("context_menu_message").toString().startsWith("Creating "))
        << state().property("context_menu_message").toString().toStdString();
    // No second callback was fired: the controller itself turns the switch back, to show what is
    // really registered.
    EXPECT_FALSE(state().flag("context_menu_on"));
    flip(false);
    wait_for_message();
}

}  // namespace
}  // namespace vantrel::gui
