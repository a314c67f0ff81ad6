#include "gui/qt/main_window/extraction_handlers.h"

#include "gui/qt/main_window/main_window_context.h"

#include <memory>

namespace vantrel::gui {

void install_extraction_handlers(MainWindowContext& context, ExtractionSeams seams) {
    // The handlers and hooks it installs hold it: it lives as long as the window's state.
    std::make_shared<ExtractionSide>(context, std::move(seams))->install();
}

}  // namespace vantrel::gui
