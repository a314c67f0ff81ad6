// The program's own file chooser: QtQuick.Dialogs' FileDialog over a window,
// answering once through a callback (nothing on cancel).
#pragma once

#include "gui/qt/main_window/main_window_services.h"

namespace vantrel::gui {

void choose_files_with_dialog(QQuickWindow* owner, const QString& title, const std::filesystem::path& start, bool many,
                              const std::vector<std::string>& patterns, std::function<void(ChosenFiles)> answer);

}  // namespace vantrel::gui
