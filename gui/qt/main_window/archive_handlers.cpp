#include "gui/qt/main_window/archive_handlers.h"

#include "gui/qt/main_window/main_window_context.h"

namespace vantrel::gui {

void install_archive_handlers(MainWindowContext&) {}

}  // namespace vantrel::gui
