// The extract panel in the main window as the program makes it, with a ZIP
// open: where its parts sit at two window sizes, and the disk-space column
// in the archive view's cell, shown by Info in every job phase.
#include "gui/qt/main_window/main_window_controller.h"

#include "gui/qt/support/event_wait.h"
#include "gui/qt/shared/ui_dispatcher.h"
#include "gui/qt/shared/ui_process.h"
#include "gui/qt/shared/worker_count.h"
#include "support/temp_dir.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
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

}  // namespace
}  // namespace vantrel::gui
