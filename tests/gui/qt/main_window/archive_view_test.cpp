/*
 * Checks the main window in its real QML scene: the fixture builds it through its controller,
 * opens a zip packed by the test, and reads sizes, texts, enabled states and accessibility from
 * items found by object name. Tests act by sending mouse and key events to the window or by
 * setting values on the shared state object. After either, settle() has to run before items are
 * read, because layout and deletion lag behind. Opening runs on a worker, so open() waits for
 * state 2 before any row is looked up.
 */
#include "gui/qt/main_window/main_window_controller.h"

#include "gui/qt/accessibility/own_accessibility.h"
#include "gui/qt/support/qml_fixture.h"
#include "gui/qt/shared/ui_dispatcher.h"
#include "gui/qt/shared/ui_process.h"
#include "gui/qt/support/event_wait.h"
#include "gui/qt/shared/worker_count.h"
#include "support/temp_dir.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QtQuickTest/quicktest.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

namespace vantrel::gui {
namespace {

namespace fs = std::filesystem;
using testing::run_command;
using testing::TempDir;
using testing::write_file;

// The main window as the program makes it, an archive of the test open in it.
class ArchiveViewTest : public ::testing::Test {
protected:
    // Fatal assertions cannot be used in a constructor, so a failed creation is recorded and left
    // with a plain return; controller is then null.
    ArchiveViewTest() {
        install_own_accessibility();
        prepare_engine(engine);
        UiDispatcher::instance().start_accepting();
        auto made = MainWindowController::create(engine, MainWindowSetup{});
        if (!made.ok()) {
            ADD_FAILURE() << made.error().full_text();
            return;
        }
        controller = std::move(*made);
        // Tests that do not resize count on this width: the size column, for one, is expected at
        // 800 - 356.
        window()->resize(800, 600);
        window()->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window()));
        // Accessibility only answers once switched on, after the items exist.
        QAccessible::setActive(true);
    }
    ~ArchiveViewTest() override {
        // Workers must be done before the controller and the engine are destroyed after this body.
        testing::wait_until([] { return background_workers_running() == 0; });
        // The switch is shared by the whole process, so it is turned off again for the test that
        // follows.
        QAccessible::setActive(false);
    }

    // One round is not enough, since handling an event may ask for layout, and layout may post new
    // events. Deferred deletes are sent explicitly because processEvents does not deliver them
    // here; without that, removed items would still be found.
    void settle() {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QQuickTest::qWaitForPolish(window());
        }
    }

    QQuickWindow* window() const { return controller->window(); }
    MainWindowState& state() const { return controller->state(); }
    // Follows object parents and returns null quietly, which makes it the one to use when an item
    // is expected to be absent.
    QQuickItem* find(const QString& name) const { return window()->findChild<QQuickItem*>(name); }
    // Delegates are visual children of the list, not object children.
    static QQuickItem* find_visual(QQuickItem* in, const QString& name) {
        // Searches depth first and starts with the given item itself, which must not be null. The
        // first match wins, so cells are looked up from their own row: each row has a name_cell of
        // its own.
        if (in->objectName() == name) return in;
        for (QQuickItem* child : in->childItems())
            if (QQuickItem* found = find_visual(child, name)) return found;
        return nullptr;
    }
    // Tries object children first and then the visual tree, so it finds rows as well as fixed
    // parts. A miss is recorded as a failure but does not stop the test, and null is returned.
    QQuickItem* item(const QString& name) const {
        QQuickItem* found = find(name);
        if (!found) found = find_visual(window()->contentItem(), name);
        if (!found) ADD_FAILURE() << "no item named " << name.toStdString();
        return found;
    }
    QRectF scene_rect(QQuickItem* part) const {
        // A missing item gives an empty rectangle, so comparisons fail instead of reading through
        // null.
        return part ? part->mapRectToScene(QRectF(0, 0, part->width(), part->height())) : QRectF();
    }
    QRectF rect_of(const QString& name) const { return scene_rect(item(name)); }
    // The archive view's own coordinates: the menu bar lies above it.
    QRectF view_rect(const QString& name) const {
        QQuickItem* view = item(QStringLiteral("archive_view"));
        QQuickItem* part = item(name);
        if (!view || !part) return {};
        return part->mapRectToItem(view, QRectF(0, 0, part->width(), part->height()));
    }

    // game/ holding data/level.bin and readme.txt, zipped as zip -r makes it.
    fs::path game_zip() {
        // Whatever a test has already put under src/game is packed too; the accessibility test
        // adds an empty folder that way.
        fs::create_directories(temp / "src" / "game" / "data");
        write_file(temp / "src" / "game" / "data" / "level.bin", std::string(5000, 'x'));
        write_file(temp / "src" / "game" / "readme.txt", "hello");
        EXPECT_EQ(run_command("cd '" + (temp / "src").string() + "' && zip -qr ../game.zip game"), 0);
        return temp / "game.zip";
    }
    void open(const fs::path& archive) {
        controller->context().open_archive(archive);
        // On a second open the state is still 2 from the first, so this wait relies on
        // open_archive setting it to 1 before returning. A failed assertion leaves only this
        // helper, and the test itself goes on.
        ASSERT_TRUE(testing::wait_until([&] { return state().archive_state() == 2; })) << state().open_error_text().toStdString();
        settle();
    }
    // Clicks the middle of the item through the window, so the event goes to whatever lies on top
    // there, as with a real mouse.
    void click(QQuickItem* part, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        const QPointF at = part->mapToScene(QPointF(part->width() / 2, part->height() / 2));
        QTest::mouseClick(window(), Qt::LeftButton, modifiers, at.toPoint());
        settle();
    }
    // Sent to the window, so it acts on whichever item has the focus.
    void key(Qt::Key key) {
        QTest::keyClick(window(), key);
        settle();
    }
    int current_row() const { return item(QStringLiteral("archive_listing"))->property("current_row").toInt(); }

    TempDir temp;
    // Declared before the controller so that it outlives it: the window was created with this
    // engine.
    QQmlEngine engine;
    std::unique_ptr<MainWindowController> controller;
};

TEST_F(ArchiveViewTest, PaneGeometryAtTwoSizes) {
    open(game_zip());
    // Two widths show that parts on the right keep their distance from the right edge and that the
    // heights of the toolbar parts do not follow the window.
    for (const QSize size : {QSize(800, 600), QSize(1200, 800)}) {
        window()->resize(size);
        settle();
        const qreal width = item(QStringLiteral("archive_view"))->width();
        EXPECT_EQ(view_rect(QStringLiteral("archive_toolbar")).height(), 66);
        for (const char* name : {"create_archive_button", "main_action_button", "test_button", "info_button"}) {
            const QRectF button = view_rect(QString::fromLatin1(name));
            EXPECT_GE(button.width(), 68) << name;
            EXPECT_EQ(button.height(), 54) << name;
            EXPECT_EQ(button.y(), 6) << name;
        }
        const QRectF settings = view_rect(QStringLiteral("archive_settings_button"));
        EXPECT_EQ(settings.size(), QSizeF(32, 32));
        EXPECT_EQ(settings.right(), width - 8);
        EXPECT_EQ(settings.y(), 11);
        for (const bool info : {true, false}) {
            window()->setProperty("info_shown", info);
            settle();
            const QRectF listing = view_rect(QStringLiteral("archive_listing"));
            // The 261 is a divider of 1 plus a column of 260. At a width of 800 the listing is 539
            // wide, the divider stands at 539 and the column starts at 540.
            EXPECT_EQ(listing.width(), info ? width - 261 : width) << info;
            // Searched directly because the divider should be gone when Info is hidden, and item()
            // would count its absence as a failure.
            QQuickItem* divider = find_visual(window()->contentItem(), QStringLiteral("info_divider"));
            EXPECT_EQ(divider != nullptr, info);
            if (divider) {
                const QRectF line = view_rect(QStringLiteral("info_divider"));
                EXPECT_EQ(line.x(), width - 261);
                EXPECT_EQ(line.width(), 1);
                EXPECT_EQ(line.height(), listing.height());
                EXPECT_EQ(view_rect(QStringLiteral("disk_space_cell")).x(), width - 260);
            }
        }
    }
    // Only the listing area grows with the window's height.
    const qreal toolbar = view_rect(QStringLiteral("archive_toolbar")).height();
    // Measured in the state the loop leaves behind: 1200 by 800 with Info hidden. Growing to 900
    // must then give the full 100 to the listing.
    const qreal listing = view_rect(QStringLiteral("archive_listing")).height();
    const qreal status = view_rect(QStringLiteral("archive_status_row")).height();
    window()->resize(1200, 900);
    settle();
    EXPECT_EQ(view_rect(QStringLiteral("archive_toolbar")).height(), toolbar);
    EXPECT_EQ(view_rect(QStringLiteral("archive_status_row")).height(), status);
    EXPECT_EQ(view_rect(QStringLiteral("archive_listing")).height(), listing + 100);
}

// At the smallest window the Info column would squeeze the listing below its
// columns: the window widens instead, and the header stays over the cells.
TEST_F(ArchiveViewTest, TheListingKeepsItsColumnsBesideTheInfoColumn) {
    open(game_zip());
    window()->setProperty("info_shown", false);
    window()->resize(640, 480);
    settle();
    QQuickItem* listing = item(QStringLiteral("archive_listing"));
    const qreal listing_minimum = listing->property("minimum_width").toReal();
    // The premise of the test: listing and Info column together do not fit in 640. If they did,
    // nothing would have to widen and the checks would prove little.
    ASSERT_GT(listing_minimum + 261, 640);
    for (const bool info : {true, false}) {
        // Turned on in the smallest window, the Info column widens it.
        window()->setProperty("info_shown", info);
        settle();
        // Window widths are whole numbers while the listing's minimum may have a fraction, so it
        // is rounded up; a minimum of 420.5 would give 681.5 and so 682. Rounding down would cut
        // into the last column.
        const int minimum = info ? int(std::ceil(listing_minimum + 261)) : 640;
        EXPECT_EQ(window()->minimumWidth(), minimum) << info;
        EXPECT_EQ(window()->width(), minimum) << info;
        EXPECT_GE(listing->width(), listing_minimum) << info;
        QQuickItem* row = item(QStringLiteral("archive_row_0"));
        EXPECT_GE(find_visual(row, QStringLiteral("name_cell"))->width(), 5) << info;
        for (const auto& [heading, cell] : {std::pair{"size_heading", "size_cell"}, std::pair{"type_heading", "type_cell"},
                                            std::pair{"modified_heading", "modified_cell"}}) {
            // Heading and cell have different parents, so both are compared in scene coordinates.
            const QRectF over = rect_of(QString::fromLatin1(heading));
            const QRectF under = scene_rect(find_visual(row, QString::fromLatin1(cell)));
            EXPECT_EQ(over.x(), under.x()) << heading << " " << info;
            EXPECT_LE(under.right(), scene_rect(listing).right()) << cell << " " << info;
        }
        // The pass with Info off expects a width of exactly 640, so the smallest size is asked for
        // again here.
        window()->resize(640, 480);
        settle();
    }
}

// The text follows extraction_state, and in state 0 also the selection: with 3 selected it reads
// Extract all, yet in state 1 it stays Resume extraction. A missing plan, too little space or a
// bad reserve disables Extract but not Finish. The test button ignores the plan and needs state 0
// with no job in the way.
TEST_F(ArchiveViewTest, MainActionTextAndEnabledState) {
    open(game_zip());
    QQuickItem* action = item(QStringLiteral("main_action_button"));
    QQuickItem* test = item(QStringLiteral("test_button"));
    struct Case {
        int extraction_state, selected, phase;
        bool ready, sufficient, reserve_valid;
        bool free_after_job;  // a finished test or extracted selection
        const char* text;
        bool enabled, test_enabled;
    } cases[] = {
        {0, 0, 0, true, true, true, false, "Extract", true, true},
        {0, 3, 0, true, true, true, false, "Extract all", true, true},
        {1, 3, 0, true, true, true, false, "Resume extraction", true, false},
        {2, 0, 0, false, false, false, false, "Finish", true, false},
        {0, 0, 0, false, true, true, false, "Extract", false, true},
        {0, 0, 0, true, false, true, false, "Extract", false, true},
        {0, 0, 0, true, true, false, false, "Extract", false, true},
        {2, 0, 3, true, true, true, false, "Finish", false, false},
        {0, 0, 5, true, true, true, false, "Extract", false, false},
        // Done after a test or a selection: the archive is as it was.
        {0, 0, 6, true, true, true, true, "Extract", true, true},
        {0, 0, 6, true, true, true, false, "Extract", false, false},
        {0, 0, 6, true, false, true, true, "Extract", false, true},
    };
    // No job is run; the values are set straight on the state. Each case sets all of the inputs,
    // so none depends on the case before it.
    for (const Case& c : cases) {
        state().set_extraction_state(c.extraction_state);
        state().set_selected_entry_count(c.selected);
        JobStatusView status;
        status.phase = c.phase;
        state().set_status(status);
        SpacePlanView plan;
        plan.ready = c.ready;
        plan.sufficient = c.sufficient;
        state().set_space_plan(plan);
        state().set_reserve_text_valid(c.reserve_valid);
        // This is what separates the cases in phase 6: with it true the archive can be used again,
        // with it false both buttons stay disabled.
        state().set_archive_free_after_job(c.free_after_job);
        settle();
        EXPECT_EQ(action->property("text").toString(), QString::fromLatin1(c.text));
        EXPECT_EQ(action->isEnabled(), c.enabled) << c.text << " phase " << c.phase;
        EXPECT_EQ(test->isEnabled(), c.test_enabled) << c.text << " phase " << c.phase;
    }
}

TEST_F(ArchiveViewTest, HeadingAndStatusTexts) {
    const fs::path archive = game_zip();
    open(archive);
    QQuickItem* heading = item(QStringLiteral("archive_heading_path"));
    QQuickItem* status = item(QStringLiteral("archive_status_text"));
    EXPECT_EQ(heading->property("text").toString(), QString::fromStdString(archive.string()));
    // Once its extraction removed it, the heading names where its files went.
    state().set_output_folder_text(QStringLiteral("/home/a/game"));
    state().set_archive_gone(true);
    settle();
    EXPECT_EQ(heading->property("text").toString(), QStringLiteral("/home/a/game"));
    // With the archive present again but no location known, the heading falls back to the
    // archive's name.
    state().set_archive_gone(false);
    state().set_archive_location_text({});
    settle();
    EXPECT_EQ(heading->property("text").toString(), QStringLiteral("game.zip"));
    // Only the two ends are compared, because the packed size between them depends on the zip
    // tool.
    EXPECT_TRUE(status->property("text").toString().startsWith(QStringLiteral("zip archive \u00b7 ")));
    EXPECT_TRUE(status->property("text").toString().endsWith(QStringLiteral(" \u00b7 4 entries \u00b7 5.0 KB uncompressed")));
    SpacePlanView plan;
    plan.ready = true;
    plan.sufficient = false;
    plan.available_text = QStringLiteral("1.0 GB");
    state().set_space_plan(plan);
    settle();
    QQuickItem* available = item(QStringLiteral("archive_available_text"));
    EXPECT_EQ(available->property("text").toString(), QStringLiteral("Available: 1.0 GB"));
    // Too little space changes the colour of the text, while the amount itself is still shown.
    EXPECT_EQ(available->property("color").value<QColor>(), QColor(0xC4, 0x2B, 0x1C));
    // Once an extraction failed after writing, the figure from before it is not shown;
    // a failed test or a cancelled job wrote nothing.
    struct Stop {
        bool is_test;
        bool cancelled;
        QString shown;
    };
    for (const Stop& stop : {Stop{false, false, QString()}, Stop{true, false, QStringLiteral("Available: 1.0 GB")},
                             Stop{false, true, QStringLiteral("Available: 1.0 GB")}}) {
        // A fresh view for each case, so that the flags of one stop do not carry over to the next.
        JobStatusView failed;
        failed.phase = 7;
        failed.is_test = stop.is_test;
        failed.cancelled = stop.cancelled;
        state().set_status(failed);
        settle();
        EXPECT_EQ(available->property("text").toString(), stop.shown) << stop.is_test << stop.cancelled;
    }
    // Back to no job, so the last failed status does not affect the checks that follow.
    state().set_status(JobStatusView{});
    settle();
    // A long path elides while the summary keeps its natural width.
    state().set_archive_location_text(QString(300, 'p'));
    settle();
    QQuickItem* summary = item(QStringLiteral("archive_heading_summary"));
    // This text has no folders to drop, so the item's own eliding has to cut it.
    EXPECT_TRUE(heading->property("truncated").toBool());
    // A long path loses the middle of its folders, never the archive's name;
    // a reader hears the whole path.
    QString folders = QStringLiteral("/home/a");
    // Thirty folders bring the path to 267 characters, too long for the heading in a window 800
    // wide.
    for (int i = 0; i < 30; ++i) folders += QStringLiteral("/folder%1").arg(i);
    for (const QString& name : {QStringLiteral("game.zip"), QStringLiteral("เกม.zip")}) {
        state().set_archive_location_text(folders + QLatin1Char('/') + name);
        settle();
        const QString shown = heading->property("text").toString();
        EXPECT_TRUE(shown.endsWith(QLatin1Char('/') + name)) << shown.toStdString();
        EXPECT_TRUE(shown.startsWith(QStringLiteral("/home/"))) << shown.toStdString();
        EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
        // The shortening happens in the text itself, with the ellipsis in the middle. If the item
        // elided as well, the end of the archive's name could be lost.
        EXPECT_FALSE(heading->property("truncated").toBool()) << shown.toStdString();
        EXPECT_EQ(QAccessible::queryAccessibleInterface(heading)->text(QAccessible::Name), folders + QLatin1Char('/') + name);
    }
    // Not one letter of a summary that fits is cut, whatever fraction of a pixel its text ends on.
    for (const QString& text :
         {QStringLiteral("zip archive \u00b7 311 B \u00b7 2 entries \u00b7 3 B uncompressed"),
          QStringLiteral("zip archive \u00b7 200.0 KB in 3 entries remaining \u00b7 200.0 KB uncompressed"),
          QStringLiteral("\u0e44\u0e1f\u0e25\u0e4c zip \u00b7 311 B \u00b7 2 \u0e23\u0e32\u0e22\u0e01\u0e32\u0e23 \u00b7 "
                         "3 B \u0e2b\u0e25\u0e31\u0e07\u0e41\u0e15\u0e01\u0e44\u0e1f\u0e25\u0e4c")}) {
        state().set_archive_summary_text(text);
        settle();
        EXPECT_FALSE(summary->property("truncated").toBool()) << text.toStdString();
        // Compared with the natural width as well, because a width rounded down by a fraction of a
        // pixel is enough to cut the last letter.
        EXPECT_GE(summary->width(), summary->implicitWidth()) << text.toStdString();
    }
    // A summary wider than the row ends in an ellipsis within the paddings.
    state().set_archive_summary_text(QString(400, 's'));
    settle();
    EXPECT_TRUE(summary->property("truncated").toBool());
    // The summary must stop at least 20 short of the window's right edge even when it has far more
    // text than room.
    EXPECT_LE(scene_rect(summary).right(), window()->width() - 20);
}

TEST_F(ArchiveViewTest, InfoStartsHiddenAndStaysAsSetForTheNextArchive) {
    const fs::path archive = game_zip();
    open(archive);
    QQuickItem* info = item(QStringLiteral("info_button"));
    EXPECT_FALSE(window()->property("info_shown").toBool());
    EXPECT_FALSE(info->property("highlighted").toBool());
    // While Info is hidden its block is not merely invisible: the loader is inactive.
    EXPECT_FALSE(find(QStringLiteral("disk_space_block_loader"))->property("active").toBool());
    click(info);
    EXPECT_TRUE(window()->property("info_shown").toBool());
    // Opening the same file again counts as the next archive, since the setting is a property of
    // the window and not of what is open in it.
    open(archive);
    // Looked up again rather than reused, so the check holds even if the open rebuilt the view.
    EXPECT_TRUE(item(QStringLiteral("info_button"))->property("highlighted").toBool());
}

TEST_F(ArchiveViewTest, RowsClicksAndKeysWalkTheTree) {
    open(game_zip());
    // Without the Info column the listing spans the full 800, which the positions below assume.
    window()->setProperty("info_shown", false);
    settle();
    // The single top folder opens by itself: game, game/data, game/readme.txt.
    QQuickItem* name = find_visual(item(QStringLiteral("archive_row_0")), QStringLiteral("name_cell"));
    EXPECT_EQ(name->x(), 66);
    // The name starts at 66 and ends at 66 + 370 = 436, which is 8 before the size column at 800 -
    // 356 = 444.
    EXPECT_EQ(name->width(), 370);
    QQuickItem* data_row = item(QStringLiteral("archive_row_1"));
    // One level deeper means 16 further in: 66 + 16 = 82.
    EXPECT_EQ(find_visual(data_row, QStringLiteral("name_cell"))->x(), 82);
    EXPECT_EQ(find_visual(data_row, QStringLiteral("size_cell"))->mapToItem(data_row, QPointF(0, 0)).x(), 800 - 356);
    EXPECT_EQ(current_row(), 0);
    // The listing has the focus right after an open, so the keys below work without a click first.
    EXPECT_TRUE(item(QStringLiteral("archive_listing"))->hasActiveFocus());

    // An action and the three values expected after it. The steps build on one another, so moving
    // or removing one changes what the later ones should find. With data open the rows are game,
    // data, level.bin and readme.txt, numbered 0 to 3.
    struct Step {
        std::function<void()> act;
        int current, rows, selected;
    } steps[] = {
        {[&] { key(Qt::Key_Down); }, 1, 3, 0},
        {[&] { key(Qt::Key_Right); }, 1, 4, 0},   // opens data
        {[&] { key(Qt::Key_Right); }, 2, 4, 0},   // its first child
        {[&] { key(Qt::Key_Left); }, 1, 4, 0},    // back to data
        {[&] { key(Qt::Key_Left); }, 1, 3, 0},    // closes it
        {[&] { key(Qt::Key_Space); }, 1, 3, 1},
        {[&] { key(Qt::Key_Space); }, 1, 3, 0},
        {[&] { click(item(QStringLiteral("archive_row_2")), Qt::ControlModifier); }, 2, 3, 1},
        // A plain click selects only its row; the chevron alone opens the folder.
        {[&] { click(item(QStringLiteral("archive_row_1"))); }, 1, 3, 1},
        {[&] { click(find_visual(item(QStringLiteral("archive_row_1")), QStringLiteral("row_chevron"))); }, 1, 4, 1},
        // A range from the anchor, data, to readme.txt: data holds level.bin, so two count.
        {[&] { click(item(QStringLiteral("archive_row_3")), Qt::ShiftModifier); }, 3, 4, 2},
        {[&] { key(Qt::Key_Escape); }, 3, 4, 0},
    };
    for (size_t i = 0; i < std::size(steps); ++i) {
        steps[i].act();
        EXPECT_EQ(current_row(), steps[i].current) << "step " << i;
        EXPECT_EQ(state().entry_rows()->rowCount(), steps[i].rows) << "step " << i;
        EXPECT_EQ(state().selected_entry_count(), steps[i].selected) << "step " << i;
    }
    // Escape has cleared the selection, so the status goes back to the archive's summary. The
    // current row is still 3, and Space below selects that one.
    EXPECT_EQ(item(QStringLiteral("archive_status_text"))->property("text").toString(), state().archive_summary_text());
    key(Qt::Key_Space);
    EXPECT_EQ(item(QStringLiteral("archive_status_text"))->property("text").toString(),
              QStringLiteral("1 item selected. Extracting the selection keeps the archive unchanged."));
}

// A user who clicks one file and presses the extract button must get that
// file, not the whole archive released.
TEST_F(ArchiveViewTest, APlainClickSelectsTheRowForExtractSelected) {
    open(game_zip());
    key(Qt::Key_Right);  // opens game/
    // Looked up with find() because absence is expected: the button does not exist while nothing
    // is selected, rather than being merely disabled.
    EXPECT_EQ(find(QStringLiteral("extract_selected_button")), nullptr);
    // With data closed, row 2 is readme.txt.
    click(item(QStringLiteral("archive_row_2")));
    EXPECT_EQ(state().selected_entry_count(), 1);
    EXPECT_NE(find(QStringLiteral("extract_selected_button")), nullptr);
    EXPECT_EQ(item(QStringLiteral("archive_status_text"))->property("text").toString(),
              QStringLiteral("1 item selected. Extracting the selection keeps the archive unchanged."));
    key(Qt::Key_Escape);
    EXPECT_EQ(state().selected_entry_count(), 0);
    // settle() has sent the deferred deletes by now, so a button on its way out would no longer be
    // found.
    EXPECT_EQ(find(QStringLiteral("extract_selected_button")), nullptr);
}

TEST_F(ArchiveViewTest, RowAccessibility) {
    // Must come before game_zip(), which packs the folder as it stands. The listing then opens
    // with 4 rows: game, data, empty and readme.txt.
    fs::create_directories(temp / "src" / "game" / "empty");
    open(game_zip());
    // At open the first row is the current one and nothing is selected;
    // Space selects it, Escape clears the selection again.
    QAccessibleInterface* first = QAccessible::queryAccessibleInterface(item(QStringLiteral("archive_row_0")));
    ASSERT_TRUE(first);
    EXPECT_EQ(current_row(), 0);
    EXPECT_FALSE(first->state().selected);
    EXPECT_FALSE(first->state().checked);
    key(Qt::Key_Space);
    // A chosen row reports both selected and checked, so readers that announce either of them hear
    // the choice.
    EXPECT_TRUE(first->state().selected);
    EXPECT_TRUE(first->state().checked);
    key(Qt::Key_Escape);
    EXPECT_FALSE(first->state().selected);
    // The description reads the row's other columns as they show.
    const auto cells_of = [](QQuickItem* row) {
        QStringList shown;
        for (const char* cell : {"type_cell", "size_cell", "modified_cell"}) {
            const QString text = find_visual(row, QString::fromLatin1(cell))->property("text").toString();
            if (!text.isEmpty()) shown << text;
        }
        return shown.join(QStringLiteral(", "));
    };
    QQuickItem* row = item(QStringLiteral("archive_row_1"));
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(row);
    ASSERT_TRUE(face);
    EXPECT_EQ(face->role(), QAccessible::ListItem);
    EXPECT_EQ(face->text(QAccessible::Name), QStringLiteral("game/data"));
    EXPECT_EQ(face->text(QAccessible::Description), QStringLiteral("Folder, 5.0 KB"));
    EXPECT_EQ(face->text(QAccessible::Description), cells_of(row));
    EXPECT_TRUE(face->state().expandable);
    EXPECT_FALSE(face->state().expanded);
    EXPECT_FALSE(face->state().checked);
    EXPECT_FALSE(face->state().selected);
    ASSERT_TRUE(face->actionInterface());
    // Expanding through accessibility must do what the chevron does: level.bin appears, 4 rows
    // become 5, and data becomes the current row.
    face->actionInterface()->doAction(QStringLiteral("Expand"));
    settle();
    EXPECT_EQ(state().entry_rows()->rowCount(), 5);
    EXPECT_EQ(current_row(), 1);
    // Asked for again because the change to the rows may have replaced the item behind the old
    // interface.
    face = QAccessible::queryAccessibleInterface(item(QStringLiteral("archive_row_1")));
    EXPECT_TRUE(face->state().expanded);
    // The current row is focused, not selected: nothing was chosen.
    EXPECT_TRUE(face->state().focused);
    EXPECT_FALSE(face->state().selected);
    // The default action toggles without a selection change.
    face->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    settle();
    // The same row is closed again, 5 rows back to 4, which also puts empty and readme.txt back at
    // rows 2 and 3 for the checks below.
    EXPECT_EQ(state().entry_rows()->rowCount(), 4);
    EXPECT_EQ(state().selected_entry_count(), 0);
    // An empty folder has nothing to open: no chevron, not expandable.
    QQuickItem* empty_row = item(QStringLiteral("archive_row_2"));
    QAccessibleInterface* empty = QAccessible::queryAccessibleInterface(empty_row);
    EXPECT_EQ(empty->text(QAccessible::Name), QStringLiteral("game/empty"));
    EXPECT_FALSE(empty->state().expandable);
    // The chevron item is still there in an empty folder's row; it just has no path to draw, while
    // the one in data's row has.
    EXPECT_EQ(find_visual(empty_row, QStringLiteral("row_chevron"))->property("path").toString(), QString());
    EXPECT_NE(find_visual(row, QStringLiteral("row_chevron"))->property("path").toString(), QString());
    QQuickItem* file_row = item(QStringLiteral("archive_row_3"));
    QAccessibleInterface* file = QAccessible::queryAccessibleInterface(file_row);
    EXPECT_FALSE(file->state().expandable);
    EXPECT_EQ(file->text(QAccessible::Name), QStringLiteral("game/readme.txt"));
    // The text after the size is the modified time, which changes from run to run, so just the
    // start is fixed here and the rest is compared with the cells.
    EXPECT_TRUE(file->text(QAccessible::Description).startsWith(QStringLiteral("TXT file, 5 B, ")));
    EXPECT_EQ(file->text(QAccessible::Description), cells_of(file_row));
}

}  // namespace
}  // namespace vantrel::gui
