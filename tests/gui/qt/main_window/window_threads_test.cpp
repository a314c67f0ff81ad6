// The main window's own threads as it opens (the first folder's listing, then
// the context-menu probe), each refused in turn as the system refuses a thread
// it has no memory for: the window opens all the same and its notice says
// what there was not enough memory to do.
#include "core/worker_thread.h"
#include "gui/qt/main_window/folder_browser.h"
#include "gui/qt/support/main_window_fixture.h"
#include "platform/fault.h"

#include <cerrno>
#include <string>

namespace vantrel::gui {
namespace {

struct Turn {
    int nth;
    const char* said;  // empty: the window started no thread that late
};

class WindowThreadsTest : public testing::MainWindowFixture, public ::testing::WithParamInterface<Turn> {};

TEST_P(WindowThreadsTest, AThreadRefusedAsTheWindowOpensIsSaidInIt) {
    const Turn turn = GetParam();
    {
        platform::ScopedFault refused(thread_fault_step, EAGAIN, turn.nth);
        open_window();
        EXPECT_EQ(platform::fault_pending(thread_fault_step), *turn.said == '\0');
    }
    EXPECT_TRUE(window()->isVisible());
    EXPECT_FALSE(controller().folder_browser().listing());
    EXPECT_EQ(state().notice_text().toStdString(), turn.said);
    if (*turn.said) {
        EXPECT_TRUE(state().notice_is_error());
    }
}

INSTANTIATE_TEST_SUITE_P(EachInTurn, WindowThreadsTest,
                         ::testing::Values(Turn{1, "There is not enough memory to list the folder."},
                                           Turn{2, "There is not enough memory to look for the context menu entries."},
                                           Turn{3, ""}));

}  // namespace
}  // namespace vantrel::gui
