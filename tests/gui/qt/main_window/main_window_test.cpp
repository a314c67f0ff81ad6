// The main window as a whole offscreen: its state table, title, menus with
// their shortcuts and enabled rules, the overlay order and focus, the
// notice, the dialogs' road to the worker, the About window and the end of
// the run.
#include "gui/qt/main_window/about_window.h"
#include "gui/qt/main_window/folder_browser.h"
#include "gui/qt/support/main_window_fixture.h"
#include "gui/qt/support/qml_fixture.h"
#include "gui/qt/support/size_hint_warning.h"
#include "gui/qt/shared/texts.h"
#include "gui/qt/appearance/theme.h"

#include "gui/jobs/job_prompts.h"
#include "gui/jobs/job_view.h"
#include "gui/qt/jobs/job_runner.h"
#include "gui/qt/settings_window/settings_controller.h"

#include <QAccessible>
#include <QFontMetricsF>
#include <QQmlProperty>
#include <QSignalSpy>
#include <QTest>

#include <cmath>

#include <thread>

namespace vantrel::gui {
namespace {

using testing::MainWindowFixture;

// Adds nothing to the fixture and only names the suite. In these tests find() is used where an
// item may be absent, and item() where it is expected to exist.
class MainWindowTest : public MainWindowFixture {};

// Every view and overlay the content area may hold, by its loader's item.
const char* const views[] = {"browser_pane", "opening_panel", "failure_panel", "archive_view"};

TEST_F(MainWindowTest, NewWindowDefaults) {
    open_window();
    EXPECT_EQ(window()->title(), "Vantrel");
    EXPECT_EQ(window()->size(), QSize(980, 660));
    EXPECT_EQ(window()->minimumSize(), QSize(640, 480));
    EXPECT_NE(find("browser_pane"), nullptr);
    EXPECT_TRUE(item("open_item")->isEnabled());
    EXPECT_EQ(state().reserve_gb_text(), "2");
    EXPECT_TRUE(state().reserve_text_valid());
    EXPECT_TRUE(state().remove_archive_checked());
    EXPECT_FALSE(state().verify_first_checked());
    // No row of the folder view has the focus yet.
    EXPECT_EQ(state().folder_focus_row(), -1);
    EXPECT_TRUE(state().no_job_pending());
    EXPECT_EQ(state().archive_state(), 0);
}

TEST_F(MainWindowTest, OnlyTheMatchingViewExistsAndTheTitleNamesTheOpenArchive) {
    open_window();
    // The name is set once and stays through all the states, so the title's changes below come
    // from the state alone.
    state().set_archive_path_text("backup.zip");
    struct Case {
        int archive_state;
        const char* view;  // null: none
        const char* title;
    };
    // States 7 and 9 have no view of their own and must leave the content area empty. The list
    // ends with 0, so the folder view is also checked on coming back and not just at the start.
    for (const Case& c : {Case{1, "opening_panel", "Vantrel"}, Case{2, "archive_view", "backup.zip - Vantrel"},
                          Case{3, "failure_panel", "Vantrel"}, Case{7, nullptr, "Vantrel"}, Case{9, nullptr, "Vantrel"},
                          Case{0, "browser_pane", "Vantrel"}}) {
        state().set_archive_state(c.archive_state);
        settle();
        for (const char* view : views) {
            // The null test comes first, because comparing a string view with a null pointer would
            // be undefined.
            const bool expected = c.view && std::string_view(view) == c.view;
            EXPECT_EQ(find(view) != nullptr, expected) << c.archive_state << " " << view;
        }
        EXPECT_EQ(window()->title(), c.title) << c.archive_state;
    }
    state().set_archive_path_text("");
    state().set_archive_state(2);
    // The title depends on the state, not on whether there is a name: with state 2 and an empty
    // path the name's part is just left blank.
    EXPECT_EQ(window()->title(), " - Vantrel");
}

TEST_F(MainWindowTest, ReenteredStatesGiveFreshViews) {
    open_window();
    state().set_archive_state(1);
    settle();
    // A QPointer turns null when its object is destroyed, which tells a view that was destroyed
    // from one that was only hidden.
    QPointer<QQuickItem> first = item("opening_panel");
    state().set_archive_state(3);
    settle();
    EXPECT_TRUE(first.isNull());
    state().set_archive_state(1);
    settle();
    EXPECT_NE(item("opening_panel"), nullptr);
    // The panel now shown is a new object. Had the old one been kept and shown again, this pointer
    // would still be set.
    EXPECT_TRUE(first.isNull());
}

TEST_F(MainWindowTest, ContentAreaBelowTheMenuBarFollowsResizes) {
    open_window();
    QQuickItem* bar = item("menu_bar");
    // The middle size is the window's minimum, so the smallest layout is covered too.
    for (const QSize size : {QSize(980, 660), QSize(640, 480), QSize(1200, 800)}) {
        window()->resize(size);
        settle();
        EXPECT_GE(bar->height(), 40);
        // The content gets what the bar leaves: in a window 660 high, a bar of 40 leaves 620.
        EXPECT_EQ(QQmlProperty::read(window(), "content_height").toReal(), size.height() - bar->height());
        EXPECT_EQ(QQmlProperty::read(window(), "content_width").toReal(), size.width());
        EXPECT_EQ(item("browser_pane")->height(), size.height() - bar->height());
    }
}

TEST_F(MainWindowTest, MenusTheirTextsAndEnabledRules) {
    open_window();
    QQuickItem* file_menu_item = nullptr;
    struct Texts {
        UiLanguage language;
        const char* file;
        const char* open;
        const char* help;
        const char* about;
    };
    // Alt+F and Alt+H in every language: a Thai title has the Latin letter beside it.
    for (const Texts& t : {Texts{ui_thai, "ไฟล์ (&F)", "เปิด…", "ช่วยเหลือ (&H)", "เกี่ยวกับ Vantrel"},
                           Texts{2, "&File", "Open…", "&Help", "About Vantrel"}}) {
        gui::Texts::instance().set_language(t.language);
        settle();
        QObject* file_menu = window()->findChild<QObject*>("file_menu");
        QObject* help_menu = window()->findChild<QObject*>("help_menu");
        ASSERT_TRUE(file_menu && help_menu);
        EXPECT_EQ(file_menu->property("title").toString(), QString::fromUtf8(t.file));
        EXPECT_EQ(help_menu->property("title").toString(), QString::fromUtf8(t.help));
        // The actions are looked up as plain objects, since an action is not an item in the scene.
        EXPECT_EQ(window()->findChild<QObject*>("open_action")->property("text").toString(), QString::fromUtf8(t.open));
        EXPECT_EQ(window()->findChild<QObject*>("about_action")->property("text").toString(),
                  QString::fromUtf8(t.about));
    }
    (void)file_menu_item;

    int opens = 0, settings = 0, quits = 0, updates = 0, abouts = 0;
    state().handlers().open_archive_requested = [&] { ++opens; };
    state().handlers().settings_requested = [&] { ++settings; };
    state().handlers().quit_requested = [&] { ++quits; };
    state().handlers().check_for_updates_requested = [&] { ++updates; };
    state().handlers().about_requested = [&] { ++abouts; };
    // Triggers the actions directly, with no menu opened. Each must reach its own handler exactly
    // once.
    for (const char* action : {"open_action", "settings_action", "quit_action", "updates_action", "about_action"}) {
        QMetaObject::invokeMethod(window()->findChild<QObject*>(action), "trigger");
    }
    EXPECT_EQ(std::tuple(opens, settings, quits, updates, abouts), std::tuple(1, 1, 1, 1, 1));

    struct Shortcut {
        bool no_job_pending;
        int key;
        int opens, settings, quits;
    };
    // The counts are running totals that begin at 1 after the triggers above. Ctrl+O raises opens
    // to 2 with no job pending and leaves it at 2 with one. Ctrl+comma and Ctrl+Q still count
    // while a job is pending.
    for (const Shortcut& s : {Shortcut{true, Qt::Key_O, 2, 1, 1}, Shortcut{false, Qt::Key_O, 2, 1, 1},
                              Shortcut{false, Qt::Key_Comma, 2, 2, 1}, Shortcut{false, Qt::Key_Q, 2, 2, 2}}) {
        state().set_no_job_pending(s.no_job_pending);
        settle();
        // The menu item and the shortcut follow the same rule, so both are checked for each row.
        EXPECT_EQ(item("open_item")->isEnabled(), s.no_job_pending);
        key(s.key, Qt::ControlModifier);
        EXPECT_EQ(std::tuple(opens, settings, quits), std::tuple(s.opens, s.settings, s.quits)) << s.key;
        // Only Open depends on the pending job. Settings, Quit and About stay available
        // throughout.
        EXPECT_TRUE(item("settings_item")->isEnabled());
        EXPECT_TRUE(item("quit_item")->isEnabled());
        EXPECT_TRUE(item("about_item")->isEnabled());
    }
}

TEST_F(MainWindowTest, HintFollowsRarSupportAndLanguage) {
    open_window();
    struct Case {
        bool rar;
        UiLanguage language;
        const char* starts;
        const char* contains;
    };
    // The lists are matched with their separators: "ZIP, 7z, tar" cannot be found in "ZIP, 7z,
    // RAR, tar", so the second row does prove that RAR is gone. The third row keeps that list
    // while the language changes.
    for (const Case& c : {Case{true, ui_english, "Or drag an archive", "ZIP, 7z, RAR, tar"},
                          Case{false, ui_english, "Or drag an archive", "ZIP, 7z, tar"},
                          Case{false, ui_thai, "หรือลากไฟล์", "ZIP, 7z, tar"}}) {
        state().set_rar_supported(c.rar);
        gui::Texts::instance().set_language(c.language);
        const QString hint = QQmlProperty::read(window(), "supported_formats_text").toString();
        EXPECT_TRUE(hint.startsWith(QString::fromUtf8(c.starts))) << hint.toStdString();
        EXPECT_TRUE(hint.contains(QString::fromUtf8(c.contains))) << hint.toStdString();
    }
}

TEST_F(MainWindowTest, OverlaysLieOverEveryViewAndTakeTheFocus) {
    open_window();
    // The notice is tried over the folder view, the opening panel and the failure panel in turn.
    // It exists only while its text is not empty.
    for (int archive_state : {0, 1, 3}) {
        state().set_archive_state(archive_state);
        state().set_notice_text("Context menu entries added.");
        settle();
        EXPECT_NE(find("notice"), nullptr) << archive_state;
        state().set_notice_text("");
        settle();
        EXPECT_EQ(find("notice"), nullptr) << archive_state;
    }

    state().set_password_prompt_text("secret.zip");
    state().set_password_dialog_visible(true);
    settle();
    // The focus may rest on the field itself or on an item inside it, and either one receives the
    // typing.
    EXPECT_TRUE(item("password_dialog_field")->hasActiveFocus() ||
                item("password_dialog_field")->findChild<QQuickItem*>()->hasActiveFocus());
    // The password dialog is left open on purpose, so that both overlays exist when their order is
    // compared.
    state().set_replace_dialog_visible(true);
    settle();
    QQuickItem* replace_loader = item("replace_dialog_loader");
    QQuickItem* password_loader = item("password_dialog_loader");
    // Among siblings with the same z, Qt Quick paints later children over earlier ones, so a
    // higher index means the replace dialog lies on top.
    const QList<QQuickItem*> order = replace_loader->parentItem()->childItems();
    EXPECT_GT(order.indexOf(replace_loader), order.indexOf(password_loader));
    QQuickItem* scope = item("replace_dialog_focus_scope");
    EXPECT_TRUE(scope->hasActiveFocus() || scope->scopedFocusItem() != nullptr);

    // The backdrop takes the click meant for the view below.
    int clicks = 0;
    state().handlers().open_archive_requested = [&] { ++clicks; };
    state().set_archive_state(3);
    settle();
    // The button exists under the dialogs and has a handler, so a click that got through the
    // backdrop would be counted.
    click(item("open_another_button"));
    EXPECT_EQ(clicks, 0);
}

TEST_F(MainWindowTest, OpeningAndFailurePanels) {
    open_window();
    state().set_archive_path_text("big.7z");
    state().set_archive_state(1);
    settle();
    QQuickItem* gauge = item("opening_gauge");
    EXPECT_EQ(gauge->property("text").toString(), "Opening big.7z…");
    // A fraction of -1 stands for a share that is not known, as long as there is no progress text.
    EXPECT_EQ(gauge->property("fraction").toDouble(), -1);
    state().set_reading_progress_text("Reading archive… 40%");
    state().set_reading_fraction(0.4);
    EXPECT_EQ(gauge->property("text").toString(), "Reading archive… 40%");
    // The gauge's value is the share its text says.
    EXPECT_DOUBLE_EQ(gauge->property("fraction").toDouble(), 0.4);
    state().set_reading_progress_text("");
    EXPECT_EQ(gauge->property("text").toString(), "Opening big.7z…");
    // The fraction set before is still 0.4, but without its text the gauge goes back to -1. The
    // text decides whether the share is shown.
    EXPECT_EQ(gauge->property("fraction").toDouble(), -1);
    gui::Texts::instance().set_language(ui_thai);
    EXPECT_EQ(gauge->property("text").toString(), QString::fromUtf8("กำลังเปิด big.7z…"));
    gui::Texts::instance().set_language(ui_english);

    // The reason is empty here, and the title still names the archive that failed.
    state().set_open_error_text("");
    state().set_archive_state(3);
    settle();
    EXPECT_EQ(item("failure_title")->property("text").toString(), "Unable to open big.7z");
    QQuickItem* button = item("open_another_button");
    // Compares the button's middle with the window's middle in scene coordinates, with one pixel
    // allowed for rounding.
    EXPECT_NEAR(button->mapToScene({0, 0}).x() + button->width() / 2, window()->width() / 2, 1);
    int opens = 0;
    state().handlers().open_archive_requested = [&] { ++opens; };
    click(button);
    EXPECT_EQ(opens, 1);

    // A narrow area limits the button to the width less the margins.
    gui::Texts::instance().set_language(ui_english);
    // Taken before the resize as the width the button would like to have, the measure for the
    // limit below.
    const qreal natural = button->implicitWidth();
    window()->resize(640, 480);
    settle();
    EXPECT_LE(button->width(), std::max<qreal>(32, 640 - 80));
    // The limit is 640 - 80 = 560: a button that wants 200 stays at 200, one that wants 700 gets
    // 560. It never goes below 32.
    EXPECT_EQ(button->width(), std::max<qreal>(32, std::min<qreal>(natural, 640 - 80)));
}

// The failure view opens on its default, drawn so, with the keyboard's ring:
// "Open another archive…", or after a password question that was cancelled,
// "Enter password…", which opens the same archive again. Both are 32 high.
// The reason is an alert, and describes the focused button.
TEST_F(MainWindowTest, FailureViewOpensOnItsDefault) {
    open_window();
    state().set_archive_path_text("secret.zip");
    state().set_open_error_text("The password is not correct.");
    int opens = 0;
    int reopens = 0;
    state().handlers().open_archive_requested = [&] { ++opens; };
    state().handlers().reopen_requested = [&] { ++reopens; };
    for (const bool password : {false, true}) {
        // Passing through state 1 destroys the failure view and builds a new one. Going from 3 to
        // 3 would change nothing, and the second round would find the first round's view and
        // focus.
        state().set_archive_state(1);
        // Set before state 3, so the view is already created with the right default button.
        state().set_open_needs_password(password);
        state().set_archive_state(3);
        settle();
        QQuickItem* chosen = item(password ? "enter_password_button" : "open_another_button");
        EXPECT_EQ(window()->activeFocusItem(), chosen) << password;
        EXPECT_TRUE(chosen->property("visualFocus").toBool()) << password;
        EXPECT_TRUE(chosen->property("highlighted").toBool()) << password;
        EXPECT_EQ(item("open_another_button")->property("highlighted").toBool(), !password);
        EXPECT_EQ(find("enter_password_button") != nullptr, password);
        EXPECT_EQ(QAccessible::queryAccessibleInterface(chosen)->text(QAccessible::Description),
                  "The password is not correct.");
        EXPECT_EQ(QAccessible::queryAccessibleInterface(item("failure_reason"))->role(), QAccessible::AlertMessage);
        for (const char* name : {"open_another_button", "enter_password_button"}) {
            // The password button exists in the second round only, so its absence is skipped here
            // and checked above.
            if (QQuickItem* shown = find(name)) {
                EXPECT_EQ(shown->height(), 32) << name;
            }
        }
        // Return presses whichever button has the focus. The first round raises `opens` to 1. The
        // second raises `reopens` and must leave `opens` alone.
        QTest::keyClick(window(), Qt::Key_Return);
        EXPECT_EQ(opens, 1);
        EXPECT_EQ(reopens, password ? 1 : 0);
    }
    EXPECT_EQ(item("enter_password_button")->property("text").toString(), "Enter password…");
}

TEST_F(MainWindowTest, NoticeGeometryAndColour) {
    open_window();
    state().set_notice_text("Done.");
    settle();
    QQuickItem* box = item("notice_box");
    QQuickItem* text = item("notice_text");
    QFontMetricsF metrics(text->property("font").value<QFont>());
    // The box is as wide as its text plus 16 on either side. The text is rounded up to whole
    // pixels, and a small difference is allowed.
    EXPECT_NEAR(box->width(), std::ceil(metrics.horizontalAdvance("Done.")) + 32, 1.5);
    EXPECT_EQ(box->height(), text->implicitHeight() + 20);
    EXPECT_EQ(box->y(), 16);
    EXPECT_NEAR(box->x() + box->width() / 2, window()->width() / 2, 0.5);
    const QColor plain = QQmlProperty::read(text, "color").value<QColor>();
    state().set_notice_is_error(true);
    EXPECT_EQ(QQmlProperty::read(text, "color").value<QColor>(), Theme::instance().danger_color());
    EXPECT_NE(plain, Theme::instance().danger_color());
    // Turning the notice into an error changes its colour and not its size.
    EXPECT_EQ(box->width(), std::ceil(metrics.horizontalAdvance("Done.")) + 32);

    state().set_notice_text(QString("word ").repeated(200));
    settle();
    // Two hundred words are wider than the window, so the box stops at the window's width less 32,
    // 948 in a window of 980, and the text wraps.
    EXPECT_EQ(box->width(), window()->width() - 32);
    EXPECT_GT(text->property("lineCount").toInt(), 1);
}

TEST_F(MainWindowTest, TheNoticeGoesAfterSixSeconds) {
    open_window();
    controller().show_notice("Context menu entries removed.", false);
    EXPECT_EQ(state().notice_text(), "Context menu entries removed.");
    // The 30 seconds only limit the waiting. The check passes as soon as the text is cleared.
    QTRY_COMPARE_WITH_TIMEOUT(state().notice_text(), QString(), 30000);
}

// The whole road from a dialog button to the worker's answer.
TEST_F(MainWindowTest, ReplaceDialogButtonsReachTheWorker) {
    open_window();
    struct Case {
        const char* button;
        std::optional<jobs::ReplaceChoice> answer;
    };
    for (const Case& c : {Case{"replace_dialog_replace", jobs::ReplaceChoice::Replace},
                          Case{"replace_dialog_skip", jobs::ReplaceChoice::Skip},
                          Case{"replace_dialog_keep_both", jobs::ReplaceChoice::KeepBoth},
                          Case{"replace_dialog_cancel", std::nullopt}}) {
        // The sender travels with the request into the window. The receiver stays here and plays
        // the part of the waiting worker.
        auto [sender, receiver] = jobs::make_reply_channel<jobs::ReplaceAnswer>();
        jobs::deliver_replace_request(jobs::ReplaceRequest{.file_name = "a.txt",
                                                           .folder = "/out",
                                                           .remaining = 0,
                                                           .archive_removed = false,
                                                           .reply = std::move(sender)});
        settle();
        ASSERT_TRUE(state().replace_dialog_visible());
        EXPECT_EQ(item("replace_dialog_question")->property("text").toString(), state().replace_question_text());
        click(item(c.button));
        // Checked straight after the click, so the dialog has to close at once, without another
        // round of the event loop.
        EXPECT_FALSE(state().replace_dialog_visible());
        // Waits for the reply, which the click has already sent. Were the reply lost, this would
        // be where the worker is stuck.
        const std::optional<jobs::ReplaceAnswer> answer = receiver.wait();
        EXPECT_EQ(answer.has_value(), c.answer.has_value()) << c.button;
        // Cancel delivers no value at all, so there is a choice to compare only for the other
        // three buttons.
        if (answer && c.answer) {
            EXPECT_EQ(answer->choice, *c.answer) << c.button;
        }
    }
    // A code that is no button is no answer, never Replace.
    for (int code : {-1, 3, 99}) {
        auto [sender, receiver] = jobs::make_reply_channel<jobs::ReplaceAnswer>();
        jobs::deliver_replace_request(jobs::ReplaceRequest{.file_name = "a", .folder = "/o", .reply = std::move(sender)});
        // Calls the handler directly with a code that none of the buttons sends. The second
        // argument must not turn it into an answer either.
        state().replace_answered(code, true);
        // The wait still ends: the worker is told that there is no answer and is not left blocked.
        EXPECT_FALSE(receiver.wait().has_value()) << code;
    }
}

TEST_F(MainWindowTest, PasswordDialogAnswersAndTheEndOfTheRunAnswersNone) {
    open_window();
    struct Case {
        bool submit;
        std::optional<std::string> answer;
    };
    for (const Case& c : {Case{true, "typed"}, Case{false, std::nullopt}}) {
        auto [sender, receiver] = jobs::make_reply_channel<std::string>();
        jobs::deliver_password_request(jobs::PasswordRequest{.archive_name = "secret.zip", .was_wrong = true,
                                                             .reply = std::move(sender)});
        settle();
        EXPECT_TRUE(item("password_dialog_wrong")->isVisible());
        if (c.submit) {
            // The keys go to the window, not to the field, so this also relies on the dialog
            // having taken the focus.
            for (char c : std::string("typed")) QTest::keyClick(window(), c);
            click(item("password_dialog_ok"));
        } else {
            click(item("password_dialog_cancel"));
        }
        EXPECT_FALSE(state().password_dialog_visible());
        // A cancelled question gives no value, which is different from an empty password.
        EXPECT_EQ(receiver.wait(), c.answer);
    }
    // A worker waiting when the window's run ends is woken with none.
    std::optional<std::string> late = "unanswered";
    // Starts with a text that is not the expected result, so a thread that never stored its answer
    // would be noticed. The call blocks, which is why it needs a thread of its own.
    std::thread worker([&late] { late = jobs::ask_password_blocking("late.zip", false); });
    // Runs the event loop while waiting, so that the request from the other thread can arrive and
    // show its dialog.
    QTRY_VERIFY_WITH_TIMEOUT(state().password_dialog_visible(), 30000);
    // Has to come before join(): it is what wakes the worker, and joining first would wait for a
    // thread that still waits for an answer.
    controller().finish();
    worker.join();
    // Read only after join(), when the other thread can no longer be writing it.
    EXPECT_EQ(late, std::nullopt);
}

TEST_F(MainWindowTest, AboutWindowIsOneWindowAndItsLinkGoesToTheOpener) {
    // The window's minimum follows its texts, which change with the language.
    testing::SizeHintWarningFilter minimum_follows_the_text;
    open_window();
    QAccessible::setActive(true);
    state().about_requested();
    QQuickWindow* about = controller().about_window().window();
    ASSERT_NE(about, nullptr);
    // Asking a second time must bring up the window that exists, so the pointer is compared with
    // the first one.
    state().about_requested();
    EXPECT_EQ(controller().about_window().window(), about);
    EXPECT_TRUE(about->isVisible());
    EXPECT_GE(about->width(), 420);
    EXPECT_GE(about->minimumWidth(), 380);

    // Looks in the About window, which is a window of its own and not part of the main window's
    // tree. A missing item is reported by name.
    auto about_item = [about](const char* name) {
        QQuickItem* found = about->findChild<QQuickItem*>(name);
        EXPECT_NE(found, nullptr) << name;
        return found;
    };
    EXPECT_EQ(about_item("about_version")->property("text").toString(), "Version " VANTREL_VERSION);
    // Close, the drawn default, has the keyboard's focus each time the window
    // shows; Escape hides it.
    for (int shown = 0; shown < 2; ++shown) {
        // The window is activated by the platform, after show().
        EXPECT_TRUE(QTest::qWaitFor([&] { return about->activeFocusItem() == about_item("about_close"); }, 30000));
        EXPECT_TRUE(about_item("about_close")->property("visualFocus").toBool());
        EXPECT_TRUE(about_item("about_close")->property("highlighted").toBool());
        QTest::keyClick(about, Qt::Key_Escape);
        EXPECT_FALSE(about->isVisible());
        // Shown again at the end of each round: the second round then checks that the focus
        // returns to Close, and the window is open for the click below.
        state().about_requested();
        EXPECT_TRUE(about->isVisible());
    }

    // Anywhere across the line, right of the text too.
    QQuickItem* line = about_item("about_web_line");
    // Two pixels inside the right end, at half height, turned into window coordinates because the
    // click is sent to the window.
    const QPointF right_end = line->mapToScene(QPointF(line->width() - 2, line->height() / 2));
    QTest::mouseClick(about, Qt::LeftButton, {}, right_end.toPoint());
    ASSERT_EQ(opened_urls_.size(), 1u);
    EXPECT_EQ(opened_urls_[0], QUrl("https://vantrel.example.org"));
    // The address is displayed without its scheme, so the scheme is put in front before comparing.
    EXPECT_EQ(opened_urls_[0].toString(), "https://" + about_item("about_web_address")->property("text").toString());

    // The description wraps at a reading width in either language instead of
    // widening the window to its one-line length (some 1200 px).
    for (const auto language : {ui_thai, ui_english}) {
        gui::Texts::instance().set_language(language);
        // The window takes on its new size some time after the language changes, hence a wait and
        // not a single look.
        EXPECT_TRUE(QTest::qWaitFor([about] { return about->width() <= 480; }, 30000)) << about->width();
        EXPECT_GE(about_item("about_description")->property("lineCount").toInt(), 2);
    }
    gui::Texts::instance().set_language(ui_thai);
    EXPECT_EQ(about->title(), QString::fromUtf8("เกี่ยวกับ Vantrel"));
    EXPECT_EQ(about_item("about_name")->property("text").toString(), "Vantrel");
    gui::Texts::instance().set_language(ui_english);

    QQuickItem* close = about_item("about_close");
    // Presses the button by way of accessibility, as a screen reader would, and not with the
    // mouse.
    testing::accessible_press(close);
    EXPECT_FALSE(about->isVisible());
    state().about_requested();
    EXPECT_TRUE(about->isVisible());
    EXPECT_EQ(controller().about_window().window(), about);

    state().check_for_updates_requested();
    // The update check opens the same page as the link. It is the last entry because the earlier
    // click is still in the list.
    EXPECT_EQ(opened_urls_.back(), QUrl("https://vantrel.example.org"));
}

// In the dark appearance the menu bar and the fields are of the navy of the
// content beside them, not the toolkit's neutral greys.
TEST_F(MainWindowTest, DarkMenuBarAndFieldsMatchTheContent) {
    // Brightness from 0 for black to 1 for white. The three weights add up to 1, with green
    // counting the most.
    const auto luma = [](const QColor& c) { return 0.2126 * c.redF() + 0.7152 * c.greenF() + 0.0722 * c.blueF(); };
    open_window();
    // Scheme 1 is treated as the dark one and 2 as the light one.
    for (const int scheme : {1, 2}) {
        Theme::instance().set_color_scheme(scheme);
        settle();
        const bool dark = scheme == 1;
        const QColor content = Theme::instance().window_background();
        for (const char* name : {"menu_bar", "path_field", "open_archive_button"}) {
            QQuickItem* part = item(name);
            ASSERT_NE(part, nullptr) << name;
            // The fill belongs to the control's background item, so it is read from there and not
            // from the control.
            auto* background = part->property("background").value<QQuickItem*>();
            ASSERT_NE(background, nullptr) << name;
            const QColor fill = background->property("color").value<QColor>();
            if (dark) {
                // Navy: bluer than it is red, and close to the content's darkness.
                EXPECT_GT(fill.blueF(), fill.redF() + 0.03) << name << " " << fill.name().toStdString();
                // Compares brightness only. A neutral grey as dark as the content would pass this
                // and fail the check for blue above it.
                EXPECT_LT(std::abs(luma(fill) - luma(content)), 0.12) << name << " " << fill.name().toStdString();
            } else {
                // The light scheme only has to be light: above 0.85, with no demand on the tint.
                EXPECT_GT(luma(fill), 0.85) << name << " " << fill.name().toStdString();
            }
        }
    }
    // The theme is a single shared object that outlives this test, so the light scheme is put back
    // for the tests that follow.
    Theme::instance().set_color_scheme(2);
}

// A build given no web address shows no link and offers no update check.
TEST_F(MainWindowTest, WithoutAWebAddressThereIsNoLinkAndNoUpdateCheck) {
    testing::SizeHintWarningFilter minimum_follows_the_text;
    // Must come before the window is opened, because the window is built from this value.
    web_address_.clear();
    open_window();
    QObject* help = window()->findChild<QObject*>("help_menu");
    ASSERT_NE(help, nullptr);
    // About is the one entry left in the menu.
    EXPECT_EQ(help->property("count").toInt(), 1);
    EXPECT_EQ(window()->findChild<QObject*>("updates_item"), nullptr);
    EXPECT_NE(window()->findChild<QObject*>("about_item"), nullptr);
    // Goes past the missing menu item and calls the request itself, so the last line shows that
    // nothing is opened even then.
    state().check_for_updates_requested();
    state().about_requested();
    QQuickWindow* about = controller().about_window().window();
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(about->findChild<QQuickItem*>("about_web_line"), nullptr);
    EXPECT_EQ(about->findChild<QQuickItem*>("about_web_address"), nullptr);
    EXPECT_NE(about->findChild<QQuickItem*>("about_version"), nullptr);
    EXPECT_TRUE(opened_urls_.empty());
}

TEST_F(MainWindowTest, DropsShowTheHintAndOpenUnlessAJobRuns) {
    open_window();
    // The drop handler is called directly, in place of a real drag from another window.
    drops_->on_file_hover(true);
    settle();
    EXPECT_TRUE(state().drop_hint_visible());
    EXPECT_NE(find("drop_hint"), nullptr);
    drops_->on_file_hover(false);
    settle();
    EXPECT_EQ(find("drop_hint"), nullptr);
    // The hover is not ended separately before the drop, so the hint must go because of the drop
    // itself.
    drops_->on_file_hover(true);
    drops_->on_file_dropped("/tmp/a.zip");
    EXPECT_FALSE(state().drop_hint_visible());
    EXPECT_EQ(opened_archives_, (std::vector<std::filesystem::path>{"/tmp/a.zip"}));

    // While a job of the window runs, a drop changes nothing.
    controller().context().runner->start_job(jobs::new_test_job_view("a.zip"), jobs::TestJob{"/tmp/a.zip", {}});
    // Makes sure that the job counts as active. Without that, the refused drop below would prove
    // nothing.
    ASSERT_TRUE(window_job_active(controller().context()));
    drops_->on_file_dropped("/tmp/b.zip");
    EXPECT_EQ(opened_archives_.size(), 1u);
    open_gate();
}

// The settings window opens from the main window, and what is changed there
// reaches the main window's state and the other sides' hooks.
TEST_F(MainWindowTest, SettingsWindowOpensAndItsChangesReachTheWindow) {
    open_window();
    std::vector<QString> reserves;
    int settings_changes = 0;
    // Subscribes to the same hooks that the window's other parts listen to, to see what they would
    // be told.
    controller().context().hooks.reserve_typed.subscribe([&](const QString& text) { reserves.push_back(text); });
    controller().context().hooks.settings_changed.subscribe([&] { ++settings_changes; });
    // Set before the settings window is opened, so that the window has to take the value over from
    // the main window.
    state().set_context_menu_checked(true);
    click(item("browser_settings_button"));
    SettingsController* settings = controller().context().settings;
    ASSERT_NE(settings->window(), nullptr);
    EXPECT_TRUE(settings->window()->isVisible());
    SettingsWindowState* window_state = settings->window_state();
    EXPECT_TRUE(window_state->flag("context_menu_on"));

    // Changing the value and reporting the change are separate steps. The call that follows is
    // what carries the text to the main window.
    window_state->set("keep_free_text", QStringLiteral("0.5"));
    window_state->keep_free_edited(QStringLiteral("0.5"));
    EXPECT_EQ(state().reserve_gb_text(), "0.5");
    EXPECT_TRUE(state().reserve_text_valid());
    // The hook fires once for the one edit, with the text exactly as typed.
    EXPECT_EQ(reserves, (std::vector<QString>{"0.5"}));

    window_state->set("verify_first_on", true);
    window_state->verify_first_switched();
    EXPECT_TRUE(state().verify_first_checked());
    window_state->set("remove_archive_on", false);
    window_state->remove_archive_switched();
    EXPECT_FALSE(state().remove_archive_checked());
    // Two switches were changed, so at least two notices are due. More are allowed, since other
    // changes may be announced the same way.
    EXPECT_GE(settings_changes, 2);

    window_state->set("context_menu_on", false);
    window_state->context_menu_switched();
    EXPECT_FALSE(state().context_menu_checked());
    // The context menu change goes out through a callback of its own, which the fixture records as
    // one switch to off.
    EXPECT_EQ(context_menu_changes_, (std::vector<bool>{false}));

    // Ctrl+, brings the same window back.
    settings->hide_settings_window();
    // A shortcut is handled by the active window, so the main window has to be active again before
    // the keys are sent.
    window()->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window()));
    key(Qt::Key_Comma, Qt::ControlModifier);
    EXPECT_TRUE(settings->window()->isVisible());
}

// An archive named at start-up: the window is made opening it, and its first
// view is the opening panel, never the folder view.
TEST_F(MainWindowTest, StartUpArgumentOpensAnArchiveButShowsAFolder) {
    // Its content is not a real archive, which is enough here: the fixture only records what is
    // asked to be opened.
    testing::write_file(folder_ / "a.zip", "x");
    struct Case {
        std::filesystem::path argument;
        bool opened;
        std::filesystem::path shown;
        const char* view;
    };
    for (const Case& c : {Case{folder_.path(), false, folder_.path(), "browser_pane"},
                          Case{folder_ / "a.zip", true, home_.path(), "opening_panel"}}) {
        open_window(c.argument);
        // Checked before start(), so the state already says "opening" when the window is made and
        // the folder view never has a chance to appear.
        EXPECT_EQ(state().archive_state(), c.opened ? 1 : 0) << c.argument;
        for (const char* view : views) EXPECT_EQ(find(view) != nullptr, std::string_view(view) == c.view) << view;
        // Emptied so that the count below covers start() alone.
        opened_archives_.clear();
        controller().start();
        EXPECT_EQ(opened_archives_.size(), c.opened ? 1u : 0u) << c.argument;
        // With a folder as the argument, the browser shows that folder. With an archive, it stays
        // in the home folder behind the opening panel.
        EXPECT_EQ(controller().folder_browser().folder(), c.shown) << c.argument;
        // Called by hand to give each row a fresh window within one test. The order matters: the
        // framework calls TearDown() once more at the end, and the last SetUp() gives it something
        // to take down.
        TearDown();
        SetUp();
    }
}

TEST_F(MainWindowTest, BridgeSemantics) {
    // A state with no controller behind it, which shows what the window gets when no handler is
    // installed.
    MainWindowState bare;
    EXPECT_EQ(bare.entry_tree_key_pressed(3, true), 0);
    bare.folder_up_requested();  // nothing installed: nothing happens
    // With no handler the answer is yes, so a window without a controller can still be closed.
    EXPECT_TRUE(bare.close_requested());
    int first = 0, second = 0;
    bare.handlers().folder_up_requested = [&] { ++first; };
    // Assigning replaces the earlier handler and does not add to it, unlike subscribing to a hook.
    // Only the second counter moves.
    bare.handlers().folder_up_requested = [&] { ++second; };
    bare.folder_up_requested();
    EXPECT_EQ(std::pair(first, second), std::pair(0, 1));
    // Both arguments and the result pass through unchanged: row 3 with `right` true comes back as
    // 4.
    bare.handlers().entry_tree_key_pressed = [](int row, bool right) { return right ? row + 1 : row - 1; };
    EXPECT_EQ(bare.entry_tree_key_pressed(3, true), 4);

    QSignalSpy plan(&bare, &MainWindowState::space_plan_changed);
    SpacePlanView view;
    view.required_text = "1 GB";
    bare.set_space_plan(view);
    bare.set_space_plan(view);
    // The second call sets an equal value and must stay silent. The plan is compared as a whole,
    // so bindings are not run again for a refresh that changed nothing.
    EXPECT_EQ(plan.count(), 1);
    QSignalSpy text(&bare, &MainWindowState::notice_text_changed);
    bare.set_notice_text("a");
    bare.set_notice_text("a");
    EXPECT_EQ(text.count(), 1);
}

}  // namespace
}  // namespace vantrel::gui
