// The extract panel's side of the main window's controller: the destination,
// the disk-space plan and the jobs started from the main window.
#pragma once

namespace vantrel::gui {

struct MainWindowContext;

// Installs the extract panel's handlers and hooks on the context's window.
void install_extraction_handlers(MainWindowContext& context);

}  // namespace vantrel::gui
