// Metadata questions the destination checks and the replaced-files steps ask
// about objects in the destination. Nothing follows a link at the last
// component; metadata that cannot be read counts as nothing there.
#pragma once

#include "platform/fs.h"

#include <sys/stat.h>

#include <filesystem>
#include <optional>

namespace vantrel {

inline std::optional<struct stat> metadata_no_follow(const std::filesystem::path& path) {
    auto st = platform::lstat_path(path);
    if (!st.ok()) return std::nullopt;
    return *st;
}

inline bool object_exists(const std::filesystem::path& path) {
    return metadata_no_follow(path).has_value();
}

inline bool is_link(const std::filesystem::path& path) {
    auto st = metadata_no_follow(path);
    return st && S_ISLNK(st->st_mode);
}

// A folder that is no link.
inline bool is_real_folder(const std::filesystem::path& path) {
    auto st = metadata_no_follow(path);
    return st && S_ISDIR(st->st_mode);
}

}  // namespace vantrel
