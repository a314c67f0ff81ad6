// The per-user base folders of the XDG base-directory rules.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace vantrel::platform {

// $HOME when it names an absolute folder.
std::optional<std::filesystem::path> home_folder();

// $variable when it names an absolute folder, else $HOME/below_home; empty
// and relative values are ignored, as the rules ask. Nothing when neither
// gives an absolute folder.
std::optional<std::filesystem::path> xdg_base_dir(const char* variable, std::string_view below_home);

inline std::optional<std::filesystem::path> xdg_data_home() { return xdg_base_dir("XDG_DATA_HOME", ".local/share"); }
inline std::optional<std::filesystem::path> xdg_config_home() { return xdg_base_dir("XDG_CONFIG_HOME", ".config"); }
inline std::optional<std::filesystem::path> xdg_state_home() { return xdg_base_dir("XDG_STATE_HOME", ".local/state"); }

}  // namespace vantrel::platform
