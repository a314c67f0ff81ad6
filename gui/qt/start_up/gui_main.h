// vantrel-gui from the process arguments to the exit status.
#pragma once

namespace vantrel::gui {

int gui_main(int argc, char** argv);

}  // namespace vantrel::gui
