// The arguments of a new vantrel-gui started from the folder browser. Paths
// are absolute and follow "--", so a file named like an option is never read
// as one.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace vantrel::gui::main_window {

enum class LaunchAction { Add, AddLocked, ExtractTo, Test };

// Relative paths are taken against `base` (absolute). No paths: no arguments,
// and no process is started.
std::vector<std::string> launch_arguments(LaunchAction action, const std::vector<std::filesystem::path>& paths,
                                          const std::filesystem::path& base);

}  // namespace vantrel::gui::main_window
