/*
 * Lets handlers ask, before acting, whether a job occupies the window and whether its state still
 * exists.
 */
#include "gui/qt/main_window/main_window_context.h"

#include "gui/qt/jobs/job_runner.h"
#include "gui/qt/main_window/main_window_state.h"

#include <cassert>

namespace vantrel::gui {

bool window_job_active(const MainWindowContext& context) {
    if (!context.runner || !context.runner->view()) return false;
    const jobs::JobPhase phase = context.runner->view()->phase();
    // A range test that relies on the order in which JobPhase declares its phases.
    return phase >= jobs::JobPhase::Preparing && phase <= jobs::JobPhase::Pausing;
}

MainWindowState* live_state(const MainWindowContext& context) {
    MainWindowState* state = context.state.data();
    assert(state && "a main window handler ran after its window was gone");
    return state;
}

}  // namespace vantrel::gui
