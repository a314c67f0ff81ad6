// Qt messages while the application object is built. Qt aborts when no
// platform plugin can start; the handler turns that abort into the program's
// one error line and status 1, and holds Qt's earlier lines so they become
// part of that line instead of noise before it.
#pragma once

#include <QString>

#include <string>

namespace vantrel::gui {

// Before QGuiApplication exists.
void hold_start_up_messages();
// Once it exists: held lines go out as Qt would have printed them, and Qt's
// own handling returns.
void release_start_up_messages();

// "vantrel-gui: starting the window system: <held lines>: <fatal text>", the
// texts cut at their first line break.
std::string window_system_failure_line(const QStringList& held, const QString& fatal);

}  // namespace vantrel::gui
