// The archive side of the main window's controller: opening and listing an
// archive, its tree and selection, and the archive view's own callbacks.
#pragma once

namespace vantrel::gui {

struct MainWindowContext;

// Installs the archive side's handlers and hooks on the context's window.
void install_archive_handlers(MainWindowContext& context);

}  // namespace vantrel::gui
