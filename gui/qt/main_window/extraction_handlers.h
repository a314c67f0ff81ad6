// The extract panel's side of the main window's controller: the destination,
// the disk-space plan and the jobs started from the main window.
#pragma once

#include "gui/qt/main_window/extraction_side.h"

namespace vantrel::gui {

struct MainWindowContext;

// Installs the extract panel's handlers and hooks on the context's window;
// tests give their own estimate and free space.
void install_extraction_handlers(MainWindowContext& context, ExtractionSeams seams = {});

}  // namespace vantrel::gui
