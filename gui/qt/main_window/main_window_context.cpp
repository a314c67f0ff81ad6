#include "gui/qt/main_window/main_window_context.h"

#include "gui/qt/main_window/main_window_state.h"

#include <cassert>

namespace vantrel::gui {

MainWindowState* live_state(const MainWindowContext& context) {
    MainWindowState* state = context.state.data();
    assert(state && "a main window handler ran after its window was gone");
    return state;
}

}  // namespace vantrel::gui
