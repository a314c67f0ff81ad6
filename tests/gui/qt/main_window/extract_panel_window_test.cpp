// The extract panel in the main window as the program makes it, with a ZIP
// open: where its parts sit at two window sizes, and the disk-space column
// in the archive view's cell, shown by Info in every job phase, its last line
// readable at 800x600 in both languages.
#include "gui/qt/main_window/main_window_controller.h"

#include "gui/qt/support/event_wait.h"
#include "gui/qt/shared/texts.h"
#include "gui/qt/shared/ui_dispatcher.h"
#include "gui/qt/shared/ui_process.h"
#include "gui/qt/shared/worker_count.h"
#include "support/temp_dir.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRectF>
#include <QTest>
#include <QtQuickTest/quicktest.h>
#include <gtest/gtest.h>

namespace vantrel::gui {
namespace {

namespace fs = std::filesystem;

class ExtractPanelWindowTest : public ::testing::Test {
protected:
    ~ExtractPanelWindowTest() override {
        testing::wait_until([] { return background_workers_running() == 0; });
    }
    // The window at that size with game.zip open and its plan shown.
    void open_zip(QSize size) {
        prepare_engine(engine);
        UiDispatcher::instance().start_accepting();
        auto made = MainWindowController::create(engine, MainWindowSetup{});
        ASSERT_TRUE(made.ok()) << made.error().full_text();
        controller = std::move(*made);
        controller->window()->resize(size);
        controller->window()->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(controller->window()));
        fs::create_directories(temp / "src" / "game");
        testing::write_file(temp / "src" / "game" / "readme.txt", "hello");
        ASSERT_EQ(testing::run_command("cd '" + (temp / "src").string() + "' && zip -qr ../game.zip game"), 0);
        controller->context().open_archive(temp / "game.zip");
        ASSERT_TRUE(testing::wait_until([&] { return state().archive_state() == 2 && state().space_plan().ready; }));
        // The places below are those of the window with its Info column shown.
        controller->window()->setProperty("info_shown", true);
        settle();
    }
    void settle() const {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QQuickTest::qWaitForPolish(controller->window());
        }
    }
    MainWindowState& state() const { return controller->state(); }
    QQuickItem* find(const char* name) const { return controller->window()->findChild<QQuickItem*>(name); }
    QQuickItem* item(const char* name) const {
        QQuickItem* found = find(name);
        if (!found) ADD_FAILURE() << "no item named " << name;
        return found;
    }
    qreal scene_x(const char* name) const { return item(name)->mapToScene(QPointF(0, 0)).x(); }

    testing::TempDir temp;
    QQmlEngine engine;
    std::unique_ptr<MainWindowController> controller;
};

TEST_F(ExtractPanelWindowTest, PartsSitAtTheirPlacesAt800) {
    open_zip({800, 600});
    for (const char* row : {"destination_row", "reserve_row", "check_group", "action_bar"}) {
        EXPECT_EQ(scene_x(row), 20) << row;
        EXPECT_EQ(item(row)->width(), 760) << row;
    }
    EXPECT_EQ(item("disk_space_block")->width(), 260);
    EXPECT_EQ(scene_x("disk_space_block"), 800 - 260);
    QQuickItem* options = item("extraction_options");
    EXPECT_NEAR(options->mapToScene(QPointF(0, options->height())).y(), controller->window()->height(), 1)
        << "the options end at the window's bottom";
}

TEST_F(ExtractPanelWindowTest, PartsSitAtTheirPlacesAt1200) {
    open_zip({1200, 800});
    for (const char* row : {"destination_row", "reserve_row", "check_group", "action_bar"}) {
        EXPECT_EQ(scene_x(row), 20) << row;
        EXPECT_EQ(item(row)->width(), 1160) << row;
    }
    EXPECT_EQ(scene_x("disk_space_block"), 1200 - 260);
    EXPECT_EQ(item("disk_space_view")->height(), item("disk_space_block")->height());
}

TEST_F(ExtractPanelWindowTest, InfoShowsTheColumnInEveryPhase) {
    open_zip({980, 660});
    for (const int phase : {0, 1, 3, 5, 6, 8}) {
        JobStatusView status;
        status.phase = static_cast<uint8_t>(phase);
        state().set_status(status);
        for (const bool info : {false, true}) {
            controller->window()->setProperty("info_shown", info);
            settle();
            QQuickItem* block = find("disk_space_block");
            EXPECT_EQ(block != nullptr && block->isVisible(), info) << "phase " << phase;
            EXPECT_EQ(find("extraction_options") != nullptr, phase == 0) << "phase " << phase;
            EXPECT_EQ(find("job_pane") != nullptr, phase != 0) << "phase " << phase;
        }
        // A block made again starts at the top.
        EXPECT_EQ(item("disk_space_view")->property("contentY").toReal(), 0);
    }
}

// The lowest shown text of the Info column, in the scroll area's coordinates.
void lowest_text_under(QQuickItem* item, QQuickItem* view, QRectF& lowest) {
    if (!item->isVisible()) return;
    if (item->inherits("QQuickText") && !item->property("text").toString().isEmpty()) {
        const QRectF box = item->mapRectToItem(view, QRectF(0, 0, item->width(), item->height()));
        if (box.bottom() > lowest.bottom()) lowest = box;
    }
    for (QQuickItem* child : item->childItems()) lowest_text_under(child, view, lowest);
}

QRectF lowest_text(QQuickItem* view) {
    QRectF lowest;
    lowest_text_under(view->property("contentItem").value<QQuickItem*>(), view, lowest);
    return lowest;
}

// At 800x600, and at 800x560 as under a window manager's title bar, the
// column's last line (the explanation, the tallest plan of a ZIP) is read:
// in view at once, or, where the column is taller than its area (Thai), the
// area takes the focus from Tab and End brings the line into view, whole.
TEST_F(ExtractPanelWindowTest, TheInfoColumnsLastLineCanBeRead) {
    open_zip({800, 600});
    for (const int language : {0, 1}) {
        Texts::instance().set_language(language);
        for (const QSize size : {QSize(800, 600), QSize(800, 560)}) {
            SCOPED_TRACE(::testing::Message() << "language " << language << ", " << size.height() << " high");
            controller->window()->resize(size);
            settle();
            QQuickItem* view = item("disk_space_view");
            ASSERT_TRUE(find("explanation_keep_fits") && find("explanation_keep_fits")->isVisible());
            const QRectF last = lowest_text(view);
            ASSERT_FALSE(last.isEmpty());
            const bool taller = view->property("contentHeight").toReal() > view->height() + 1;
            EXPECT_EQ(view->property("activeFocusOnTab").toBool(), taller);
            if (taller) {
                EXPECT_TRUE(item("disk_space_scroll_bar")->isVisible());
                view->forceActiveFocus(Qt::TabFocusReason);
                EXPECT_TRUE(item("disk_space_focus_ring")->isVisible());
                QTest::keyClick(controller->window(), Qt::Key_End);
                settle();
                const qreal scrolled = view->property("contentY").toReal();
                EXPECT_GE(last.top() - scrolled, 0);
                EXPECT_LE(last.bottom() - scrolled, view->height());
                EXPECT_FALSE(find("disk_space_fade")->isVisible()) << "nothing lies below";
                QTest::keyClick(controller->window(), Qt::Key_Home);
                settle();
                EXPECT_EQ(view->property("contentY").toReal(), 0);
                QTest::keyClick(controller->window(), Qt::Key_PageDown);
                settle();
                EXPECT_GT(view->property("contentY").toReal(), 0);
                QTest::keyClick(controller->window(), Qt::Key_Home);
                settle();
            } else {
                EXPECT_LE(last.bottom(), view->height());
                EXPECT_FALSE(find("disk_space_fade")->isVisible());
            }
        }
    }
    Texts::instance().set_language(0);
}

}  // namespace
}  // namespace vantrel::gui
