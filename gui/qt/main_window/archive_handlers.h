// The archive side of the main window's controller: opening and listing an
// archive, its tree and selection, and the archive view's own callbacks.
#pragma once

#include "gui/qt/main_window/archive_side.h"

namespace vantrel::gui {

struct MainWindowContext;

// Installs the archive side's handlers and hooks on the context's window.
// `body` replaces the listing worker's body (tests); empty takes the real one.
void install_archive_handlers(MainWindowContext& context, ListingBody body = {});

}  // namespace vantrel::gui
