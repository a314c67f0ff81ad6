// Names and messages as the windows show them: the console's display rule
// (core/shown_text.h), handed to Qt. Only for display; paths stay bytes.
#pragma once

#include "core/shown_text.h"

#include <QString>

#include <filesystem>
#include <string_view>

namespace vantrel::gui {

inline QString shown_qtext(std::string_view bytes) { return QString::fromStdString(shown_text(bytes)); }
inline QString shown_qpath(const std::filesystem::path& path) { return shown_qtext(path.native()); }
// A message of the program's own, its line feeds kept.
inline QString shown_qlines(std::string_view message) { return QString::fromStdString(shown_lines(message)); }

}  // namespace vantrel::gui
