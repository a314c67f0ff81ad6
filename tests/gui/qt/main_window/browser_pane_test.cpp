// The browser pane offscreen with its real controller over a temporary
// folder: geometry, the toolbar's rules and launches, the status texts, the
// places, the folder listing's rows, pointer and keys, the folder browser's
// refresh, typed paths and activation, and the accessibility table.
#include "gui/qt/main_window/folder_browser.h"
#include "gui/qt/support/main_window_fixture.h"
#include "gui/qt/support/qml_fixture.h"
#include "gui/qt/shared/texts.h"
#include "gui/qt/appearance/theme.h"
#include "core/worker_thread.h"
#include "platform/fault.h"

#include <QAccessible>
#include <QQmlProperty>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

namespace vantrel::gui {
namespace {

namespace fs = std::filesystem;
using testing::MainWindowFixture;
using testing::TempDir;
using testing::write_file;

// Drives the browser pane through synthetic clicks, keys and accessible presses, then checks both
// the drawn items and the controller's state. The tests open a window over a temporary folder,
// reach QML items by object name and feed gestures as a row and a kind: 0 selects one row, 1
// toggles it, 2 extends a range, 3 clears and 4 selects everything. Listings finish later, so a
// test that changes folder calls wait_for_listing() before it reads rows or the path. settle()
// comes before reading geometry, colours or enabled states that depend on a change just made.
class BrowserPaneTest : public MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        QAccessible::setActive(true);
    }

    // A folder "sub", then a.zip, b.7z and notes.txt.
    void open_with_files() {
        // The folder sorts before the files, so the row numbers used in the tests are fixed: 0 is
        // sub, 1 is a.zip, 2 is b.7z and 3 is notes.txt.
        fs::create_directory(folder_ / "sub");
        for (const char* name : {"a.zip", "b.7z", "notes.txt"}) write_file(folder_ / name, "data");
        open_window(folder_.path());
        ASSERT_EQ(controller().folder_browser().rows().size(), 4u);
    }
    // Every pointer event the listing raised, then passed on to the browser.
    void record_pointer_events() {
        // The old handler is copied into the lambda because the next statement replaces the
        // member. Without the copy the browser would never see the gesture, and the selection
        // would stay as it was. Call this after open_window() and once per window: a second call
        // would wrap the wrapper and record every event twice.
        auto browser_select = state().handlers().folder_row_pointer_event;
        state().handlers().folder_row_pointer_event = [this, browser_select](int row, int kind) {
            pointer_events_.emplace_back(row, kind);
            browser_select(row, kind);
        };
        // Activation is wrapped in the same way, so a recorded activation still opens the archive,
        // file or folder. Tests that want only the record replace this handler again afterwards.
        auto browser_activate = state().handlers().folder_row_activated;
        state().handlers().folder_row_activated = [this, browser_activate](int row) {
            activations_.push_back(row);
            browser_activate(row);
        };
    }
    // Works only for rows that have an item at the moment. A long listing makes items for a small
    // part of its rows, so use this with short listings.
    QQuickItem* row(int index) { return item(QString("folder_row_%1").arg(index)); }
    // Draws the controller's selection as one character per row, so that a failure shows the whole
    // pattern. With rows 0, 1 and 3 of four selected it gives "xx.x".
    std::string selection() {
        std::string marks;
        for (const main_window::FolderRow& r : controller().folder_browser().rows()) marks += r.selected ? 'x' : '.';
        return marks;
    }

    // Pairs of row and gesture kind, in the order raised. The row is -1 when the gesture concerns
    // the whole listing, as clearing and selecting everything do.
    std::vector<std::pair<int, int>> pointer_events_;
    std::vector<int> activations_;
};

// The fixed parts add up from the top: a toolbar of 66 and a gap of 1 put the path row at 67, and
// its 44 and another 1 put the body at 112. The listing loses 172 for the places and 1 for the
// divider, hence 173. Two window sizes show that only the listing and the body stretch.
TEST_F(BrowserPaneTest, GeometryKeepsItsFixedPartsAtEverySize) {
    open_with_files();
    for (const QSize size : {QSize(640, 480), QSize(1200, 800)}) {
        window()->resize(size);
        settle();
        QQuickItem* pane = item("browser_pane");
        auto top = [pane](QQuickItem* part) { return part->mapToItem(pane, QPointF(0, 0)).y(); };
        EXPECT_EQ(item("browser_toolbar")->height(), 66);
        EXPECT_EQ(top(item("path_row")), 67);
        EXPECT_EQ(item("path_row")->height(), 44);
        EXPECT_EQ(top(item("browser_body")), 112);
        EXPECT_EQ(item("places_list")->width(), 172);
        EXPECT_EQ(item("places_divider")->width(), 1);
        EXPECT_EQ(item("folder_listing")->width(), size.width() - 173);
        QQuickItem* status = item("status_row");
        // The status row's height comes from its contents, which depend on the font, so the
        // expected value is worked out here from the taller part plus 8 instead of being written
        // as a number.
        const qreal status_height = std::max(item("status_counts")->implicitHeight(),
                                             item("context_menu_option_loader")->implicitHeight()) + 8;
        EXPECT_EQ(status->height(), status_height);
        EXPECT_EQ(top(status) + status->height(), pane->height());
        EXPECT_EQ(item("browser_body")->height(), pane->height() - 112 - 1 - status_height);
        // The settings button stays at the right end, centred in the toolbar.
        QQuickItem* settings = item("browser_settings_button");
        // The point 32 to the right of the button's left edge must lie 8 short of the window's
        // edge. In a window 640 wide that puts the button's left edge at 600.
        EXPECT_EQ(settings->mapToItem(pane, QPointF(32, 0)).x(), size.width() - 8);
        EXPECT_EQ(top(settings), 17);
    }
    EXPECT_TRUE(item("folder_listing")->hasActiveFocus());
}

// Adding needs any selected row, and extracting or testing needs at least one archive among them.
// Viewing needs exactly one archive and no pending job. Other selected files do not matter to it:
// two rows with one archive enable View, and the same selection with a job pending disables View
// alone.
TEST_F(BrowserPaneTest, ToolbarEnabledRules) {
    open_window();
    struct Case {
        int selected, archives;
        bool no_job_pending;
        bool add, extract, view;
    };
    for (const Case& c : {Case{0, 0, true, false, false, false}, Case{3, 2, true, true, true, false},
                          Case{2, 1, true, true, true, true}, Case{2, 1, false, true, true, false},
                          Case{2, 0, true, true, false, false}}) {
        // The counts are set straight on the state with no selection behind them, so this checks
        // the toolbar's own rules apart from how the browser counts.
        state().set_folder_selected_count(c.selected);
        state().set_folder_selected_archive_count(c.archives);
        state().set_no_job_pending(c.no_job_pending);
        settle();
        EXPECT_EQ(item("tool_add")->isEnabled(), c.add);
        EXPECT_EQ(item("tool_add_locked")->isEnabled(), c.add);
        EXPECT_EQ(item("tool_extract")->isEnabled(), c.extract);
        EXPECT_EQ(item("tool_test")->isEnabled(), c.extract);
        EXPECT_EQ(item("tool_view")->isEnabled(), c.view) << c.selected << c.archives << c.no_job_pending;
        // What an assistive tool is told is what is drawn.
        for (const auto& [tool, on] : {std::pair{"tool_add", c.add}, std::pair{"tool_extract", c.extract},
                                       std::pair{"tool_test", c.extract}, std::pair{"tool_view", c.view}})
            EXPECT_EQ(QAccessible::queryAccessibleInterface(item(tool))->state().disabled, !on) << tool;
    }
    // The toolbar is one Tab stop, the first enabled tool until another had
    // the focus; Right, Left, Home and End move among the enabled ones.
    state().set_folder_selected_count(2);
    // Two archives leave View disabled while the four tools before it are enabled. The moves below
    // depend on that, since it makes tool_test the last stop.
    state().set_folder_selected_archive_count(2);
    settle();
    EXPECT_TRUE(item("tool_add")->activeFocusOnTab());
    item("tool_add")->forceActiveFocus(Qt::TabFocusReason);
    struct Move {
        int key;
        const char* focused;
    };
    // Each move starts where the one before ended. End passes over the disabled View to tool_test,
    // and Right there stays put instead of wrapping round to the first tool.
    for (const Move& m : {Move{Qt::Key_Right, "tool_add_locked"}, Move{Qt::Key_End, "tool_test"},
                          Move{Qt::Key_Right, "tool_test"}, Move{Qt::Key_Left, "tool_extract"},
                          Move{Qt::Key_Home, "tool_add"}, Move{Qt::Key_Right, "tool_add_locked"}}) {
        key(m.key);
        EXPECT_TRUE(item(m.focused)->hasActiveFocus()) << m.focused;
    }
    // The stop is where the focus last was.
    for (const char* tool : {"tool_add", "tool_add_locked", "tool_extract", "tool_test", "tool_view"})
        EXPECT_EQ(item(tool)->activeFocusOnTab(), std::string_view(tool) == "tool_add_locked") << tool;
    // A disabled Up ignores a click and the accessible press alike.
    int ups = 0;
    // Replacing the handler keeps the real browser from changing folder, so the count measures the
    // button alone. Two presses by different routes must give exactly two.
    state().handlers().folder_up_requested = [&] { ++ups; };
    state().set_folder_can_go_up(false);
    settle();
    click(item("up_button"));
    testing::accessible_press(item("up_button"));
    EXPECT_EQ(ups, 0);
    state().set_folder_can_go_up(true);
    settle();
    click(item("up_button"));
    testing::accessible_press(item("up_button"));
    EXPECT_EQ(ups, 2);
}

TEST_F(BrowserPaneTest, LaunchesCarryAbsolutePathsAfterTheEndOfOptions) {
    open_with_files();
    // The expected paths are built from the folder the browser reports, since that is the one the
    // launches are made from.
    const std::string base = fs::path(controller().folder_browser().folder()).native();
    state().extract_selected_archives_requested();
    EXPECT_TRUE(launches_.empty());  // nothing selected: no process
    // Selects all four rows, a mixed selection on purpose. Extract and Test must pick out the two
    // archives, while the two Add tools must pass every row, the folder included, in row order.
    state().folder_row_pointer_event(-1, 4);
    settle();
    struct Case {
        const char* button;
        std::vector<std::string> arguments;
    };
    for (const Case& c : {
             Case{"tool_extract", {"--keep-archive", "--extract-to", "--", base + "/a.zip", base + "/b.7z"}},
             Case{"tool_test", {"--test", "--", base + "/a.zip", base + "/b.7z"}},
             Case{"tool_add", {"--add", "--", base + "/sub", base + "/a.zip", base + "/b.7z", base + "/notes.txt"}},
             Case{"tool_add_locked",
                  {"--add-locked", "--", base + "/sub", base + "/a.zip", base + "/b.7z", base + "/notes.txt"}},
         }) {
        // The fixture's list grows with each launch, so it is emptied to make the count of one and
        // the index 0 refer to this button.
        launches_.clear();
        click(item(c.button));
        ASSERT_EQ(launches_.size(), 1u) << c.button;
        EXPECT_EQ(launches_[0], c.arguments) << c.button;
    }
    // Add files: the chosen files and folders after "--", from a titled
    // chooser in the working folder.
    launches_.clear();
    state().add_files_requested();
    // The request is filled in by the call above and is dereferenced from here on, so the test
    // must stop if no chooser was asked for.
    ASSERT_TRUE(file_request_);
    EXPECT_EQ(file_request_->question.mode, gui::ChooserMode::FilesAndFolders);
    EXPECT_EQ(file_request_->question.title, "Add files");
    EXPECT_EQ(file_request_->question.start, fs::current_path());
    // The answer is passed on as text and the file need not exist. Its name begins with a dash,
    // which is why the "--" in front of it matters to whoever reads the arguments.
    file_request_->answer({"/x/-n.txt"});
    EXPECT_EQ(launches_, (std::vector<std::vector<std::string>>{{"--add", "--", "/x/-n.txt"}}));
}

// The status text counts the items until something is selected and counts the selection from then
// on. The cases run in order on one window, each gesture replacing the selection left by the case
// before.
TEST_F(BrowserPaneTest, StatusTexts) {
    open_with_files();
    QQuickItem* counts = item("status_counts");
    struct Case {
        int kind;  // the gesture applied first
        int row;
        UiLanguage language;
        const char* text;
    };
    // Kind 3 clears, giving "4 items"; kind 0 on row 1 gives "1 selected"; kind 4 selects the
    // whole listing. The last case passes 2 as the language and expects the English wording.
    for (const Case& c : {Case{3, -1, ui_english, "4 items"}, Case{0, 1, ui_english, "1 selected"},
                          Case{0, 1, ui_thai, "เลือก 1 รายการ"}, Case{3, -1, ui_thai, "4 รายการ"},
                          Case{4, -1, 2, "4 selected"}}) {
        state().folder_row_pointer_event(c.row, c.kind);
        gui::Texts::instance().set_language(c.language);
        settle();
        EXPECT_EQ(counts->property("text").toString(), QString::fromUtf8(c.text));
    }
    // A text too long for its place is cut at the right on a single line. Wrapping would raise its
    // implicit height and with it the status row.
    EXPECT_EQ(counts->property("elide").toInt(), Qt::ElideRight);
    EXPECT_EQ(counts->property("maximumLineCount").toInt(), 1);

    // One row is one item, not "1 items"; none is "0 items".
    for (const auto& [files, english, thai] : {std::tuple{1, "1 item", "1 รายการ"}, std::tuple{0, "0 items", "0 รายการ"}}) {
        // The temporary folder lives for one round of the loop, so its listing is awaited and both
        // languages are checked before it goes away.
        TempDir other;
        for (int i = 0; i < files; ++i) write_file(other / ("f" + std::to_string(i)), "x");
        state().path_entered(QString::fromStdString(other.path().native()));
        wait_for_listing();
        for (const auto& [language, text] : {std::pair{ui_english, english}, std::pair{ui_thai, thai}}) {
            gui::Texts::instance().set_language(language);
            settle();
            EXPECT_EQ(counts->property("text").toString(), QString::fromUtf8(text));
        }
    }
    gui::Texts::instance().set_language(ui_english);
}

TEST_F(BrowserPaneTest, PlacesLabelsHighlightAndChoice) {
    // The two folders are made before the window opens, so that they have entries between the home
    // folder and the drive. The indices 0 to 3 used below rely on both being there.
    fs::create_directories(home_ / "Desktop");
    fs::create_directories(home_ / "Documents");
    open_window();
    QQuickItem* home = item("place_0");
    QQuickItem* first = item("place_1");
    QQuickItem* second = item("place_2");
    QQuickItem* drive = item("place_3");
    // The entries follow each other in steps of 34 from 36: 36, 70, 104, 138.
    EXPECT_EQ(home->y(), 36);
    EXPECT_EQ(first->y(), 70);
    EXPECT_EQ(second->y(), 104);
    EXPECT_EQ(drive->y(), 138);
    EXPECT_EQ(home->property("path").toString(), QString::fromStdString(home_.path().native()));
    EXPECT_EQ(drive->property("path").toString(), "/");
    EXPECT_EQ(drive->property("kind").toInt(), 3);
    // Home, Desktop and Documents are translated, while the drive's label is its path and must
    // read the same in either language.
    for (const auto& [language, home_label, desktop, documents] :
         {std::tuple{ui_english, "Home", "Desktop", "Documents"}, std::tuple{ui_thai, "บ้าน", "เดสก์ท็อป", "เอกสาร"}}) {
        gui::Texts::instance().set_language(language);
        EXPECT_EQ(home->property("shown_label").toString(), QString::fromUtf8(home_label));
        EXPECT_EQ(first->property("shown_label").toString(), QString::fromUtf8(desktop));
        EXPECT_EQ(second->property("shown_label").toString(), QString::fromUtf8(documents));
        EXPECT_EQ(drive->property("shown_label").toString(), "/");
    }
    // The accessible name checked further down is the English one, so the language must be back
    // before that.
    gui::Texts::instance().set_language(ui_english);

    // The start folder (the Desktop rule) is highlighted; exact equality only.
    click(second);
    wait_for_listing();
    EXPECT_EQ(state().folder_path_text(), QString::fromStdString((home_ / "Documents").native()));
    EXPECT_EQ(QQmlProperty::read(second, "color").value<QColor>(), Theme::instance().highlight_color());
    // Only the text changes here; no listing is started. "Documents/" names the same folder as
    // "Documents", yet the entry must lose its highlight, because the two strings differ.
    state().set_folder_path_text(state().folder_path_text() + "/");
    EXPECT_NE(QQmlProperty::read(second, "color").value<QColor>(), Theme::instance().highlight_color());
    testing::accessible_press(drive);
    wait_for_listing();
    EXPECT_EQ(state().folder_path_text(), "/");
    // The root has no parent, so reaching it must also turn off going up.
    EXPECT_FALSE(state().folder_can_go_up());
    EXPECT_EQ(testing::accessible_facts(first).role, QAccessible::Button);
    EXPECT_EQ(testing::accessible_facts(first).name, "Desktop");
    click(home);
    wait_for_listing();
    EXPECT_EQ(state().folder_path_text(), QString::fromStdString(home_.path().native()));
}

// The path field reads text as a shell would: "~" is home, relative text
// starts at the folder on show, whatever the process's own folder is.
TEST_F(BrowserPaneTest, TypedPathsExpandTildeAndStartAtTheShownFolder) {
    fs::create_directories(home_ / "Documents" / "letters");
    fs::create_directories(folder_ / "inner");
    open_window(folder_.path());
    struct Case {
        const char* typed;
        fs::path shown;
    };
    // The order matters, as relative text depends on the folder left by the case before. ".."
    // leads from inner back to the start, and "Documents/letters" resolves only because "~" has
    // just shown the home folder. The last case starts in letters and shows that "~/Documents"
    // ignores the folder on show.
    for (const Case& c : {Case{"inner", folder_ / "inner"}, Case{"..", folder_.path()}, Case{"~", home_.path()},
                          Case{"Documents/letters", home_ / "Documents" / "letters"},
                          Case{"~/Documents", home_ / "Documents"}}) {
        state().path_entered(QString::fromUtf8(c.typed));
        wait_for_listing();
        EXPECT_EQ(state().folder_path_text(), QString::fromStdString(c.shown.native())) << c.typed;
    }
}

TEST_F(BrowserPaneTest, RowsGlyphsCellsAndTypes) {
    open_with_files();
    // The width is 1000 plus 172 for the places and 1 for the divider. The cell positions below
    // hold for this width.
    window()->resize(1173, 660);  // a listing 1000 wide
    settle();
    struct Case {
        int row;
        const char* glyph;
        const char* type;
        const char* description;
    };
    // The description reads the other columns as a reader says them; a
    // folder shows no size.
    const char* time = "\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}$";
    for (const Case& c : {Case{0, "folder_icon", "Folder", "^Folder, "},
                          Case{1, "archive_mark", "Archive", "^Archive, 4 B, "},
                          Case{2, "archive_mark", "Archive", "^Archive, 4 B, "},
                          Case{3, "file_icon", "TXT file", "^TXT file, 4 B, "}}) {
        QQuickItem* r = row(c.row);
        // Counting the glyphs shows that a row has no second one. Looking for the expected glyph
        // alone would pass a row that carried two.
        int glyphs = 0;
        for (const char* glyph : {"folder_icon", "archive_mark", "file_icon"}) {
            if (r->findChild<QQuickItem*>(glyph)) ++glyphs;
        }
        EXPECT_EQ(glyphs, 1);
        EXPECT_NE(r->findChild<QQuickItem*>(c.glyph), nullptr) << c.row;
        EXPECT_EQ(r->findChild<QQuickItem*>("type_cell")->property("text").toString(), c.type);
        const testing::AccessibleFacts facts = testing::accessible_facts(r);
        EXPECT_EQ(facts.role, QAccessible::ListItem);
        EXPECT_EQ(facts.name, r->property("name").toString());
        // The two halves are anchored at opposite ends and meet in the middle, so nothing may
        // stand between them. A size in the folder's description would come between "Folder, " and
        // the date and fail the match. The files say 4 B because "data" is four bytes.
        EXPECT_TRUE(QRegularExpression(QString::fromLatin1(c.description) + QString::fromLatin1(time))
                        .match(facts.description)
                        .hasMatch())
            << facts.description.toStdString();
        EXPECT_TRUE(facts.selectable);
    }
    QQuickItem* r = row(3);
    EXPECT_EQ(r->width(), 1000);
    struct Cell {
        const char* name;
        qreal x, width;
    };
    // The columns are 16 apart: 52 + 550 + 16 = 618, 618 + 90 + 16 = 724 and 724 + 110 + 16 = 850.
    // The last one ends at 980, leaving 20 at the right of a row 1000 wide.
    for (const Cell& cell : {Cell{"name_cell", 52, 550}, Cell{"size_cell", 618, 90}, Cell{"type_cell", 724, 110},
                             Cell{"modified_cell", 850, 130}}) {
        QQuickItem* text = r->findChild<QQuickItem*>(cell.name);
        EXPECT_EQ(text->x(), cell.x) << cell.name;
        EXPECT_EQ(text->width(), cell.width) << cell.name;
    }
    gui::Texts::instance().set_language(ui_thai);
    // The row item was looked up before the language changed, so its cell must follow the change
    // in place.
    EXPECT_EQ(r->findChild<QQuickItem*>("type_cell")->property("text").toString(), QString::fromUtf8("ไฟล์ TXT"));
}

TEST_F(BrowserPaneTest, RowBackgroundBySelectionFocusAndHover) {
    open_with_files();
    // Row 1 stays selected for the whole test. The cases vary only where the focus is and where
    // the pointer rests.
    state().folder_row_pointer_event(1, 0);
    settle();
    auto fill = [this](int index) { return QQmlProperty::read(row(index), "color").value<QColor>(); };
    struct Case {
        bool focused;
        int hovered;  // -1: the pointer is away
        QColor selected_row, hovered_row;
    };
    const Theme& theme = Theme::instance();
    // A selected row has the highlight colour while the listing has the focus and the border
    // colour when the focus is elsewhere. Hovering paints an unselected row with the panel colour,
    // but selection wins over hover, as the last case shows on row 1. The empty colours are never
    // compared, since those cases hover no row.
    for (const Case& c : {Case{true, -1, theme.highlight_color(), QColor()},
                          Case{false, -1, theme.border_color(), QColor()},
                          Case{false, 3, theme.border_color(), theme.panel_background()},
                          Case{true, 1, theme.highlight_color(), theme.highlight_color()}}) {
        if (c.focused) item("folder_listing")->forceActiveFocus();
        else item("path_field")->forceActiveFocus();
        // The point (5, 5) is in the window's top left corner, away from the rows. Rows are 30
        // high, so 15 is the middle of one.
        const QPointF at = c.hovered < 0 ? QPointF(5, 5) : row(c.hovered)->mapToScene(QPointF(300, 15));
        QTest::mouseMove(window(), at.toPoint());
        settle();
        EXPECT_EQ(fill(1), c.selected_row) << c.focused << c.hovered;
        if (c.hovered >= 0) {
            EXPECT_EQ(fill(c.hovered), c.hovered_row) << c.hovered;
        }
        // Row 2 is never selected or hovered, so it shows that neither colour spills onto other
        // rows.
        EXPECT_EQ(fill(2), QColor(Qt::transparent)) << c.focused << c.hovered;
    }
}

// The selection builds up click by click: ".x.." after the plain click, ".xxx" after Shift on row
// 3, "xxxx" after Control on row 0, and "xx.x" once Meta takes row 2 out. Control and Meta both
// raise the toggle.
TEST_F(BrowserPaneTest, PressModifiersAndDoubleClicks) {
    open_with_files();
    record_pointer_events();
    click(row(1));
    click(row(3), Qt::ShiftModifier);
    click(row(0), Qt::ControlModifier);
    click(row(2), Qt::MetaModifier);
    EXPECT_EQ(pointer_events_, (std::vector<std::pair<int, int>>{{1, 0}, {3, 2}, {0, 1}, {2, 1}}));
    EXPECT_EQ(selection(), "xx.x");
    EXPECT_EQ(state().folder_focus_row(), 2);
    EXPECT_TRUE(item("folder_listing")->hasActiveFocus());

    pointer_events_.clear();
    const QPointF centre = row(1)->mapToScene(QPointF(100, 15));
    // A right click must leave the selection as it is. The list was emptied just before, so any
    // event found in it would come from this click.
    QTest::mouseClick(window(), Qt::RightButton, {}, centre.toPoint());
    EXPECT_TRUE(pointer_events_.empty());

    double_click(row(1));
    EXPECT_EQ(activations_, (std::vector<int>{1}));
    // The wrapped handler still reaches the browser, so a double click on an archive must open it
    // as well as be recorded.
    EXPECT_EQ(opened_archives_, (std::vector<fs::path>{controller().folder_browser().folder() / "a.zip"}));

    // Below the last row: the focus, and the selection cleared.
    item("path_field")->forceActiveFocus();
    QQuickItem* below = item("below_rows_area");
    click(below);
    EXPECT_TRUE(item("folder_listing")->hasActiveFocus());
    // The double click above left its own events in the list, so only the last one is looked at.
    EXPECT_EQ(pointer_events_.back(), std::pair(-1, 3));
    EXPECT_EQ(selection(), "....");
}

TEST_F(BrowserPaneTest, KeyboardTable) {
    // A case opens a folder of the given number of files, named f0.txt upwards, puts the focus bar
    // on `current`, and presses one key. The rest is what must follow: the new current row, the
    // gestures, the activated rows and the requests to go up.
    struct Case {
        const char* name;
        int files;
        int current;
        int key;
        Qt::KeyboardModifiers modifiers;
        int new_current;
        std::vector<std::pair<int, int>> events;
        std::vector<int> activations;
        int ups;
    };
    // Moves stop at the ends but still raise their gesture, so Down on row 4 of five gives {4, 0}.
    // Shift turns a move into a range, while Control and Alt leave it plain. In an empty folder
    // moves do nothing, though Escape, Control+A and Backspace still work. A typed letter searches
    // from the row after the current one, so F on row 1 lands on row 2. A current row past the end
    // is neither corrected nor activated.
    const std::vector<Case> cases{
        {"empty Down", 0, -1, Qt::Key_Down, {}, -1, {}, {}, 0},
        {"empty Return", 0, -1, Qt::Key_Return, {}, -1, {}, {}, 0},
        {"empty Backspace", 0, -1, Qt::Key_Backspace, {}, -1, {}, {}, 1},
        {"empty Escape", 0, -1, Qt::Key_Escape, {}, -1, {{-1, 3}}, {}, 0},
        {"empty Ctrl+A", 0, -1, Qt::Key_A, Qt::ControlModifier, -1, {{-1, 4}}, {}, 0},
        {"Ctrl+Space at -1", 5, -1, Qt::Key_Space, Qt::ControlModifier, -1, {}, {}, 0},
        {"Down from none", 5, -1, Qt::Key_Down, {}, 0, {{0, 0}}, {}, 0},
        {"Up from none", 5, -1, Qt::Key_Up, {}, 0, {{0, 0}}, {}, 0},
        {"Down on the last", 5, 4, Qt::Key_Down, {}, 4, {{4, 0}}, {}, 0},
        {"Shift+Down", 5, 3, Qt::Key_Down, Qt::ShiftModifier, 4, {{4, 2}}, {}, 0},
        {"Ctrl+Down", 5, 3, Qt::Key_Down, Qt::ControlModifier, 4, {{4, 0}}, {}, 0},
        {"Alt+Up", 5, 3, Qt::Key_Up, Qt::AltModifier, 2, {{2, 0}}, {}, 0},
        {"Return", 5, 2, Qt::Key_Return, {}, 2, {}, {2}, 0},
        {"Shift+Return", 5, 2, Qt::Key_Return, Qt::ShiftModifier, 2, {}, {2}, 0},
        {"Return past the end", 5, 5, Qt::Key_Return, {}, 5, {}, {}, 0},
        {"Ctrl+Space", 5, 1, Qt::Key_Space, Qt::ControlModifier, 1, {{1, 1}}, {}, 0},
        {"plain Space", 5, 1, Qt::Key_Space, {}, 1, {}, {}, 0},
        {"plain a", 5, 1, Qt::Key_A, {}, 1, {}, {}, 0},
        {"Home", 5, 3, Qt::Key_Home, {}, 0, {{0, 0}}, {}, 0},
        {"End", 5, 1, Qt::Key_End, {}, 4, {{4, 0}}, {}, 0},
        {"Shift+End", 5, 1, Qt::Key_End, Qt::ShiftModifier, 4, {{4, 2}}, {}, 0},
        {"Shift+Home", 5, 3, Qt::Key_Home, Qt::ShiftModifier, 0, {{0, 2}}, {}, 0},
        {"Page Down on a short list", 5, 0, Qt::Key_PageDown, {}, 4, {{4, 0}}, {}, 0},
        {"Shift+Page Up", 5, 4, Qt::Key_PageUp, Qt::ShiftModifier, 0, {{0, 2}}, {}, 0},
        {"empty End", 0, -1, Qt::Key_End, {}, -1, {}, {}, 0},
        {"typed f from row 1", 5, 1, Qt::Key_F, {}, 2, {{2, 0}}, {}, 0},
        {"Ctrl+F is no letter", 5, 1, Qt::Key_F, Qt::ControlModifier, 1, {}, {}, 0},
    };
    for (const Case& c : cases) {
        TempDir dir;
        for (int i = 0; i < c.files; ++i) write_file(dir / ("f" + std::to_string(i) + ".txt"), "x");
        open_window(dir.path());
        // Done after open_window() for each case, because the wrappers must take up the handlers
        // of the window just opened.
        record_pointer_events();
        int ups = 0;
        // These two handlers replace the real ones, so that Backspace does not change folder and
        // Return does not open a file. Gestures still go through to the browser, which the checks
        // of the focus row need.
        state().handlers().folder_up_requested = [&] { ++ups; };
        state().handlers().folder_row_activated = [&](int row) { activations_.push_back(row); };
        state().set_folder_focus_row(c.current);
        settle();
        // The record belongs to the test, not to the window, so it still holds the previous case's
        // events. It is emptied last, just before the key.
        pointer_events_.clear();
        activations_.clear();
        key(c.key, c.modifiers);
        EXPECT_EQ(state().folder_focus_row(), c.new_current) << c.name;
        EXPECT_EQ(pointer_events_, c.events) << c.name;
        EXPECT_EQ(activations_, c.activations) << c.name;
        EXPECT_EQ(ups, c.ups) << c.name;
        // The window is taken down while this round's folder and the `ups` its handler refers to
        // still exist. SetUp() then readies the fixture for the next case, and after the last one
        // for the framework's own TearDown().
        TearDown();
        SetUp();
    }
}

// The listing's current row follows the controller after the listing moved
// it itself: a new folder takes the focus bar away.
TEST_F(BrowserPaneTest, CurrentRowLinkedBothWays) {
    open_with_files();
    click(row(2));
    EXPECT_EQ(state().folder_focus_row(), 2);
    EXPECT_TRUE(row(2)->findChild<QQuickItem*>("focus_bar")->isVisible());
    // Row 0 is sub, so this enters it. Row 2 means nothing in the new folder, so the current row
    // goes back to -1 in both the state and the listing.
    state().folder_row_activated(0);
    wait_for_listing();
    EXPECT_EQ(state().folder_focus_row(), -1);
    EXPECT_EQ(item("folder_listing")->property("current_row").toInt(), -1);
    state().folder_up_requested();
    wait_for_listing();
    // Coming back does not restore the old current row, so no row shows the bar, and the next Down
    // starts from row 0 instead of moving on from row 2.
    for (int i = 0; i < 4; ++i) EXPECT_FALSE(row(i)->findChild<QQuickItem*>("focus_bar")->isVisible()) << i;
    key(Qt::Key_Down);
    EXPECT_EQ(state().folder_focus_row(), 0);
    EXPECT_TRUE(row(0)->findChild<QQuickItem*>("focus_bar")->isVisible());
    // The bar goes with the focus and comes back with it.
    item("path_field")->forceActiveFocus();
    // Only the bar is hidden here. The current row is kept, which is why the bar returns on row 0
    // without a key being pressed.
    settle();
    EXPECT_FALSE(row(0)->findChild<QQuickItem*>("focus_bar")->isVisible());
    item("folder_listing")->forceActiveFocus();
    settle();
    EXPECT_TRUE(row(0)->findChild<QQuickItem*>("focus_bar")->isVisible());
}

TEST_F(BrowserPaneTest, ManyRowsMakeFewDelegatesAndTheNoteFollowsTheScheme) {
    for (int i = 0; i < 1000; ++i) write_file(folder_ / ("f" + std::to_string(1000 + i)), "");
    open_window(folder_.path());
    QQuickItem* list = item("listing_scroller");
    // 1000 rows of 30 each. The full height is known even though few rows have items.
    EXPECT_EQ(list->property("contentHeight").toReal(), 30000);
    int delegates = 0;
    for (QQuickItem* child : list->property("contentItem").value<QQuickItem*>()->childItems()) {
        // The content item may hold other children, so only those named as rows are counted.
        if (child->objectName().startsWith("folder_row_")) ++delegates;
    }
    // The limits are loose because the number depends on the window's height. What matters is that
    // it follows the visible part and not the 1000 files.
    EXPECT_GT(delegates, 10);
    EXPECT_LT(delegates, 60);

    TempDir empty;
    state().path_entered(QString::fromStdString(empty.path().native()));
    wait_for_listing();
    QQuickItem* note = item("empty_note");
    EXPECT_EQ(QQmlProperty::read(note, "color").value<QColor>(), Theme::rgba(0x2B3445FFu));
    Theme::instance().set_color_scheme(1);
    settle();
    // The same item must take on the new colour; a note built anew would have a different address.
    EXPECT_EQ(item("empty_note"), note);
    EXPECT_EQ(QQmlProperty::read(note, "color").value<QColor>(), Theme::rgba(0xC9D2E0FFu));
    QQuickItem* body = item("listing_body");
    // One pixel of tolerance leaves room for rounding when the widths differ by an odd number.
    EXPECT_NEAR(note->mapToItem(body, QPointF(note->width() / 2, 0)).x(), body->width() / 2, 1);
    // With no rows the area below them fills the whole body, so a click anywhere in an empty
    // listing reaches it.
    EXPECT_EQ(item("below_rows_area")->height(), body->height());
}

TEST_F(BrowserPaneTest, ArrowKeysScrollByTheLeastAmount) {
    for (int i = 0; i < 40; ++i) write_file(folder_ / ("f" + std::to_string(100 + i)), "x");
    open_window(folder_.path(), {980, 480});
    QQuickItem* list = item("listing_scroller");
    const qreal visible = list->height();
    // The last row that fits entirely while the list is at the top. If 310 were visible, ten rows
    // would fit and this would be row 9, ending at 300.
    const int last_whole = static_cast<int>(visible / 30) - 1;
    state().set_folder_focus_row(last_whole);
    settle();
    key(Qt::Key_Down);
    // The next row's bottom edge must just reach the lower edge of the view. With 310 visible, row
    // 10 ends at 330 and the list moves by 20, not by a whole row or page.
    EXPECT_NEAR(list->property("contentY").toReal(), (last_whole + 2) * 30 - visible, 0.5);
    key(Qt::Key_Up);
    key(Qt::Key_Up);
    // Both rows passed on the way up are already in full view, so the list must not move back.
    EXPECT_NEAR(list->property("contentY").toReal(), (last_whole + 2) * 30 - visible, 0.5);
}

TEST_F(BrowserPaneTest, RefreshKeepsSelectionAndTheCurrentRowByPathAndTheScrollPosition) {
    for (int i = 0; i < 60; ++i) write_file(folder_ / ("f" + std::to_string(100 + i)), "x");
    open_window(folder_.path());
    state().folder_row_pointer_event(10, 0);
    // The toggle adds f150 to f110 instead of replacing it, so two selected files have to survive
    // the refresh.
    state().folder_row_pointer_event(50, 1);
    state().set_folder_focus_row(50);
    QQuickItem* list = item("listing_scroller");
    list->setProperty("contentY", 900);
    settle();

    // One file comes and one goes, so the row count stays at 60 and cannot reveal the change. f000
    // pushes f110 and f150 down by one, while f155 lay behind both and moves neither. Keeping the
    // selection by row number would therefore pick f109 and f149.
    write_file(folder_ / "f000", "new");  // sorts first
    fs::remove(folder_ / "f155");
    controller().folder_browser().refresh_if_changed();
    wait_for_listing();
    const auto& rows = controller().folder_browser().rows();
    ASSERT_EQ(rows.size(), 60u);
    EXPECT_EQ(rows[0].name, "f000");
    std::vector<std::string> selected;
    for (const auto& r : rows) {
        if (r.selected) selected.push_back(r.name);
    }
    EXPECT_EQ(selected, (std::vector<std::string>{"f110", "f150"}));
    // The keys stay on f150, one row further down; the next Down goes to f151.
    EXPECT_EQ(state().folder_focus_row(), 51);
    EXPECT_EQ(item("folder_listing")->property("current_row").toInt(), 51);
    EXPECT_EQ(state().folder_selected_count(), 2);
    // The allowance is one row of 30 and a little for rounding: the list may keep its offset or
    // move by a row to hold the same files in view.
    EXPECT_NEAR(list->property("contentY").toReal(), 900, 30.5);
    EXPECT_EQ(item("folder_listing")->property("row_count").toInt(), 60);

    // An unchanged folder is not listed again: its time is read off the window's thread and the rows stay.
    QSignalSpy reset(&controller().folder_browser().model(), &QAbstractItemModel::modelReset);
    QSignalSpy removed(&controller().folder_browser().model(), &QAbstractItemModel::rowsRemoved);
    controller().folder_browser().refresh_if_changed();
    wait_for_listing();
    EXPECT_EQ(reset.count() + removed.count(), 0);
    EXPECT_EQ(controller().folder_browser().rows().size(), 60u);
}

TEST_F(BrowserPaneTest, TypedPathsAndActivation) {
    open_with_files();
    // A copy, since the browser's folder changes during the test while the expected paths are
    // still built from the first one.
    const fs::path start = controller().folder_browser().folder();
    QQuickItem* field = item("path_field");
    // A path that names no folder is said and stays typed, to be mended; an
    // archive's path opens the archive.
    struct Case {
        std::string typed;
        fs::path shown;
        std::string kept;  // the field's text after Return: the folder shown, else this
        std::string notice;
    };
    const std::string missing = (start / "missing").native();
    const std::string note = (start / "notes.txt").native();
    // The cases run in order. The first, with spaces and quotes to be stripped, moves to sub, and
    // the next four must stay there. Empty text and an archive's path put the shown folder back in
    // the field. The last case shows that "/sub/.." is resolved before it is shown.
    for (const Case& c : {Case{"  \"" + (start / "sub").native() + "\" ", start / "sub", "", ""},
                          Case{missing, start / "sub", missing, "There is no folder or file " + missing + "."},
                          Case{note, start / "sub", note, note + " is not a folder."},
                          Case{"", start / "sub", "", ""},
                          Case{(start / "b.7z").native(), start / "sub", "", ""},
                          Case{start.native() + "/sub/..", start, "", ""}}) {
        // Emptied so that a message from the case before cannot pass for this one's.
        state().set_notice_text("");
        field->setProperty("text", QString::fromStdString(c.typed));
        // Setting the field's property is not typing, so the state's copy of the edited text is
        // set along with it.
        state().set_folder_path_edit_text(QString::fromStdString(c.typed));
        field->forceActiveFocus();
        key(Qt::Key_Return);
        wait_for_listing();
        const QString kept = QString::fromStdString(c.kept.empty() ? c.shown.native() : c.kept);
        EXPECT_EQ(controller().folder_browser().folder(), c.shown) << c.typed;
        EXPECT_EQ(state().folder_path_edit_text(), kept) << c.typed;
        EXPECT_EQ(field->property("text").toString(), kept) << c.typed;
        EXPECT_EQ(state().notice_text().toStdString(), c.notice) << c.typed;
        if (!c.notice.empty()) {
            EXPECT_TRUE(state().notice_is_error()) << c.typed;
        }
    }
    // Compared over the whole loop: the archive's path opened it once and the other texts opened
    // nothing.
    EXPECT_EQ(opened_archives_, (std::vector<fs::path>{start / "b.7z"}));
    opened_archives_.clear();

    state().folder_row_activated(3);
    EXPECT_EQ(opened_paths_, (std::vector<fs::path>{start / "notes.txt"}));
    // There are four rows, so row 9 does not exist and must be ignored.
    state().folder_row_activated(9);
    EXPECT_EQ(opened_paths_.size(), 1u);
    state().folder_row_pointer_event(2, 0);
    // View is enabled by the new selection, and a click before the button has caught up would be
    // lost.
    settle();
    click(item("tool_view"));
    EXPECT_EQ(opened_archives_, (std::vector<fs::path>{start / "b.7z"}));
    state().folder_row_activated(0);
    wait_for_listing();
    EXPECT_EQ(controller().folder_browser().folder(), start / "sub");
    EXPECT_EQ(item("empty_note")->property("text").toString(), "This folder is empty.");
    // Backspace goes up only from the listing; in the path field it would edit the text.
    item("folder_listing")->forceActiveFocus();
    key(Qt::Key_Backspace);
    wait_for_listing();
    EXPECT_EQ(controller().folder_browser().folder(), start);
}

// A folder listing whose worker the system refuses: the folder shown stays
// and the window says why; the next listing runs.
TEST_F(BrowserPaneTest, AListingWithoutAWorkerIsSaidInTheWindow) {
    open_window();
    std::filesystem::create_directory(folder_ / "inner");
    const QString shown = state().folder_path_text();
    {
        // The fault lasts for this block alone, so the start of the worker fails once with EAGAIN
        // and the later call can succeed. Widening the block would break the second half of the
        // test.
        platform::ScopedFault refused(thread_fault_step, EAGAIN);
        controller().folder_browser().show_folder(folder_ / "inner");
    }
    // No waiting is needed, because the refusal is known by the time show_folder() returns. The
    // browser must not still count itself as listing, or the retry below might never run.
    EXPECT_FALSE(controller().folder_browser().listing());
    EXPECT_EQ(state().folder_path_text(), shown);
    EXPECT_EQ(state().notice_text(), QStringLiteral("There is not enough memory to list the folder."));
    EXPECT_TRUE(state().notice_is_error());
    controller().folder_browser().show_folder(folder_ / "inner");
    wait_for_listing();
    EXPECT_EQ(state().folder_path_text(), QString::fromStdString((folder_ / "inner").string()));
}

// The option and the state follow each other both ways: a click or an accessible press changes the
// state and is reported once each, and a change of the state shows in the option.
TEST_F(BrowserPaneTest, ContextMenuOption) {
    open_window();
    QQuickItem* option = item("context_menu_option");
    EXPECT_EQ(option->property("text").toString(), "Show in the file manager's context menu");
    click(option);
    EXPECT_TRUE(state().context_menu_checked());
    EXPECT_EQ(context_menu_changes_, (std::vector<bool>{true}));
    testing::accessible_press(option);
    EXPECT_FALSE(state().context_menu_checked());
    EXPECT_EQ(context_menu_changes_, (std::vector<bool>{true, false}));
    EXPECT_EQ(state().notice_text().isEmpty(), false);
    const testing::AccessibleFacts facts = testing::accessible_facts(option);
    EXPECT_EQ(facts.role, QAccessible::CheckBox);
    EXPECT_TRUE(facts.checkable);
    EXPECT_FALSE(facts.checked);
    // Set from the state after the user has toggled the option twice, which shows that toggling
    // did not cut the option off from the state.
    state().set_context_menu_checked(true);
    EXPECT_TRUE(option->property("checked").toBool());
    state().set_context_menu_option_shown(false);
    settle();
    // A hidden option is removed from the scene, not just made invisible, so looking it up finds
    // nothing.
    EXPECT_EQ(find("context_menu_option"), nullptr);
}

TEST_F(BrowserPaneTest, AccessibilityTable) {
    open_with_files();
    struct Case {
        const char* item;
        QAccessible::Role role;
        const char* name;
    };
    for (const Case& c : {
             Case{"tool_add", QAccessible::Button, "Add"}, Case{"tool_add_locked", QAccessible::Button, "Add with password"},
             Case{"tool_extract", QAccessible::Button, "Extract"}, Case{"tool_test", QAccessible::Button, "Test"},
             Case{"tool_view", QAccessible::Button, "View"}, Case{"up_button", QAccessible::Button, "Up one folder"},
             Case{"browser_settings_button", QAccessible::Button, "Settings"},
             Case{"path_field", QAccessible::EditableText, "Folder"},
             Case{"open_archive_button", QAccessible::Button, "Open archive…"},
             Case{"status_counts", QAccessible::StaticText, "4 items"},
             Case{"name_heading", QAccessible::ColumnHeader, "Name"},
         }) {
        const testing::AccessibleFacts facts = testing::accessible_facts(item(c.item));
        EXPECT_EQ(facts.role, c.role) << c.item;
        EXPECT_EQ(facts.name, QString::fromUtf8(c.name)) << c.item;
    }
    // The press action does what a click does, and nothing while disabled.
    int opens = 0, settings = 0, views = 0;
    state().handlers().open_archive_requested = [&] { ++opens; };
    state().handlers().settings_requested = [&] { ++settings; };
    state().handlers().open_selected_archive_requested = [&] { ++views; };
    testing::accessible_press(item("open_archive_button"));
    testing::accessible_press(item("browser_settings_button"));
    testing::accessible_press(item("tool_view"));
    // Nothing is selected at this point, so View is disabled and its count must stay at 0.
    EXPECT_EQ(std::tuple(opens, settings, views), std::tuple(1, 1, 0));
    // A row's default action: the gesture, then the activation.
    record_pointer_events();
    // Keeps b.7z from being opened while the gesture still reaches the browser, which is what
    // makes row 2 report itself as selected at the end.
    state().handlers().folder_row_activated = [&](int row) { activations_.push_back(row); };
    testing::accessible_press(row(2));
    EXPECT_EQ(pointer_events_, (std::vector<std::pair<int, int>>{{2, 0}}));
    EXPECT_EQ(activations_, (std::vector<int>{2}));
    settle();
    EXPECT_TRUE(testing::accessible_facts(row(2)).selected);
}

}  // namespace
}  // namespace vantrel::gui
