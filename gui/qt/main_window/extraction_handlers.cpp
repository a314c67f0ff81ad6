#include "gui/qt/main_window/extraction_handlers.h"

#include "gui/qt/main_window/main_window_context.h"

namespace vantrel::gui {

void install_extraction_handlers(MainWindowContext&) {}

}  // namespace vantrel::gui
