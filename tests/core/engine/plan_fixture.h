// Test helpers shared by the destination and replaced-files tests: a small
// plan built from (path, kind) pairs, and a snapshot of a folder tree that
// shows whether anything was modified.
#pragma once

#include "core/engine/plan_types.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <initializer_list>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "support/temp_dir.h"

namespace vantrel::testing {

inline PlanEntry plan_entry(const std::filesystem::path& path, EntryKind kind) {
    PlanEntry entry;
    entry.path = path;
    entry.kind = kind;
    return entry;
}

// One part per entry, in the given (plan) order.
inline std::vector<Part> plan_parts(
    std::initializer_list<std::pair<const char*, EntryKind>> entries) {
    std::vector<Part> parts;
    uint64_t start = entries.size() * 100;
    for (const auto& [path, kind] : entries) {
        Part part;
        part.entries.push_back(plan_entry(path, kind));
        part.start = start -= 100;
        parts.push_back(std::move(part));
    }
    return parts;
}

// Every object below root, not following links: its kind and content (a
// file's bytes, a link's target).
inline std::map<std::string, std::string> tree_snapshot(const std::filesystem::path& root) {
    std::map<std::string, std::string> out;
    for (auto it = std::filesystem::recursive_directory_iterator(root);
         it != std::filesystem::recursive_directory_iterator(); ++it) {
        const std::filesystem::path& p = it->path();
        std::string key = p.lexically_relative(root).string();
        if (it->is_symlink())
            out[key] = "link:" + std::filesystem::read_symlink(p).string();
        else if (it->is_directory())
            out[key] = "folder";
        else
            out[key] = "file:" + read_file(p);
    }
    return out;
}

}  // namespace vantrel::testing
