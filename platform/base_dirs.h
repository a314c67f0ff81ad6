// The per-user folders of the XDG base-directory rules.
#pragma once

#include <filesystem>
#include <optional>

namespace vantrel::platform {

// The folder the variable names, else $HOME joined with `home_relative`.
// Unset, empty and relative values are ignored, as the rules ask; none when
// HOME gives no absolute folder either.
std::optional<std::filesystem::path> xdg_base_dir(const char* variable, const std::filesystem::path& home_relative);

}  // namespace vantrel::platform
