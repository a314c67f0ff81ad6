// Starting the program again with Qt Quick's software renderer, for a window
// whose OpenGL renderer never drew. The new copy gets the raw arguments
// (bytes, as the system gave them), the working folder, the standard streams
// and the environment with QT_QUICK_BACKEND=software, so it never checks again.
#pragma once

#include "core/result.h"

#include <filesystem>
#include <string>
#include <vector>

namespace vantrel::gui {

// argv[1..] exactly as received.
using RawArgs = std::vector<std::string>;

inline constexpr const char* quick_backend_variable = "QT_QUICK_BACKEND";

// The environment of the new copy: this process's, with the backend set to software.
std::vector<std::string> software_renderer_environment(char** environment);

// Starts `executable` with `args` and that environment; does not wait.
Status spawn_with_software_renderer(const std::filesystem::path& executable, const RawArgs& args);

// Prints the notice, starts the program again (/proc/self/exe) and ends this
// process with 0; when the start fails, prints "vantrel-gui: unable to restart:
// <reason>" and ends with 1.
[[noreturn]] void restart_with_software_renderer(const RawArgs& args,
                                                 const std::filesystem::path& executable = "/proc/self/exe");

}  // namespace vantrel::gui
