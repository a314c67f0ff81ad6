// Entry paths as hash keys. Archive paths compare by components, so a/b and
// a//b are one path; a key joins the components with NUL, which no component
// can hold. Equal keys are equal paths, and the keys' byte order is the
// paths' component order. The hash is seeded per process, so names an archive
// chooses cannot be made to collide on purpose.
#pragma once

#include "core/engine/plan_path.h"

#include <concepts>
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace vantrel {

std::string path_key(const std::filesystem::path& path);
// The same into `key`, whose buffer is reused.
void path_key_into(const std::filesystem::path& path, std::string& key);
// The same for a plan's path, read from its text without building a path
// (templates, so that a plain string still takes the path's overload).
void plan_path_key_into(const PlanPath& path, std::string& key);
template <std::same_as<PlanPath> Path>
void path_key_into(const Path& path, std::string& key) {
    plan_path_key_into(path, key);
}
template <std::same_as<PlanPath> Path>
std::string path_key(const Path& path) {
    std::string key;
    plan_path_key_into(path, key);
    return key;
}

// The key of the parent path, or none for a key of one component.
// Walks a key's ancestors innermost first: parent, grandparent, ...
inline bool parent_key(std::string_view& key) {
    size_t cut = key.rfind('\0');
    if (cut == std::string_view::npos) return false;
    key = key.substr(0, cut);
    return true;
}

struct PathKeyHash {
    using is_transparent = void;
    size_t operator()(std::string_view key) const;
};

struct PathKeyEqual {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const { return a == b; }
};

using PathKeySet = std::unordered_set<std::string, PathKeyHash, PathKeyEqual>;
template <typename Value>
using PathKeyMap = std::unordered_map<std::string, Value, PathKeyHash, PathKeyEqual>;

}  // namespace vantrel
