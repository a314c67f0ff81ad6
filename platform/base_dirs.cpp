/*
 * Picks a per-user folder from the environment, putting the named variable and then HOME through
 * the same check, so an unusable value counts as unset.
 */
#include "platform/base_dirs.h"

#include <cstdlib>

namespace vantrel::platform {

namespace {

std::optional<std::filesystem::path> absolute_folder_of(const char* variable) {
    const char* value = std::getenv(variable);
    if (!value || !*value) return std::nullopt;
    std::filesystem::path folder(value);
    if (!folder.is_absolute()) return std::nullopt;
    return folder;
}

}  // namespace

std::optional<std::filesystem::path> xdg_base_dir(const char* variable, const std::filesystem::path& home_relative) {
    // A folder from the variable is returned as it is; `home_relative` is appended only to HOME.
    if (auto folder = absolute_folder_of(variable)) return folder;
    if (auto home = absolute_folder_of("HOME")) return *home / home_relative;
    return std::nullopt;
}

}  // namespace vantrel::platform
