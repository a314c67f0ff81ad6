/*
 * Finds per-user base folders from environment variables, taking a value only when it is set, not
 * empty and absolute.
 */
#include "platform/xdg_dirs.h"

#include <cstdlib>

namespace vantrel::platform {

std::optional<std::filesystem::path> home_folder() {
    const char* home = std::getenv("HOME");
    if (home && *home && std::filesystem::path(home).is_absolute()) return std::filesystem::path(home);
    return std::nullopt;
}

std::optional<std::filesystem::path> xdg_base_dir(const char* variable, std::string_view below_home) {
    const char* value = std::getenv(variable);
    if (value && *value && std::filesystem::path(value).is_absolute()) return std::filesystem::path(value);
    // HOME=/home/u with ".config" gives /home/u/.config, whether or not that folder exists.
    if (auto home = home_folder()) return *home / below_home;
    return std::nullopt;
}

}  // namespace vantrel::platform
