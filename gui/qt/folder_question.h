// The choose-folder question before any window shows: Qt Quick's folder
// dialog (native through the platform theme or portal when there is one),
// waited for in a local event loop.
#pragma once

#include <QString>

#include <filesystem>
#include <optional>

namespace vantrel::gui {

// None when cancelled or when no dialog can be made.
std::optional<std::filesystem::path> choose_folder_with_dialog(const QString& title,
                                                               const std::filesystem::path& start);

}  // namespace vantrel::gui
