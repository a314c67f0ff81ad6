// vantrel-gui with no action: the main window, from its set-up to the end of
// its event loop and the bounded wait for its workers.
#pragma once

#include "gui/qt/shared/drop_filter.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vantrel::gui {

// `start`: the archive or folder named on the command line. `raw_args`
// restart the program under the software renderer.
int run_main_window(const std::optional<std::filesystem::path>& start, const std::vector<std::string>& raw_args,
                    std::shared_ptr<DropHandlers> drops);

}  // namespace vantrel::gui
