/*
 * Builds the component keys and hashes them. Relative text from either path type goes through one
 * splitter, while absolute text is iterated as a std::filesystem::path.
 */
#include "core/engine/path_keys.h"

#include <bits/hash_bytes.h>

#include <algorithm>
#include <random>

namespace vantrel {
namespace {

// Drawn once, since a table's lookups need the same hash for a key throughout the process.
size_t process_seed() {
    static const size_t seed = [] {
        std::random_device device;
        return (static_cast<size_t>(device()) << 32) ^ device();
    }();
    return seed;
}

// A relative path's components are its non-empty pieces between separators;
// splitting the text spares the path's own parse.
void relative_key_into(std::string_view text, std::string& key) {
    key.clear();
    key.reserve(text.size());
    for (size_t from = 0; from < text.size();) {
        // For "a//b/" the pieces are "a", an empty one that is skipped, and "b"; a last piece
        // without a separator ends at the text's size.
        size_t cut = std::min(text.find('/', from), text.size());
        if (cut > from) {
            if (!key.empty()) key.push_back('\0');
            key.append(text, from, cut - from);
        }
        from = cut + 1;
    }
}

}  // namespace

std::string path_key(const std::filesystem::path& path) {
    std::string key;
    path_key_into(path, key);
    return key;
}

void path_key_into(const std::filesystem::path& path, std::string& key) {
    const std::string& text = path.native();
    if (!text.starts_with('/')) return relative_key_into(text, key);
    key.clear();
    key.reserve(text.size());
    // The root is a component too, so "/a" gives "/", NUL, "a" and differs from "a".
    for (const auto& component : path) {
        if (component.empty()) continue;  // a trailing separator
        if (!key.empty()) key.push_back('\0');
        key += component.native();
    }
}

void plan_path_key_into(const PlanPath& path, std::string& key) {
    if (!path.text().starts_with('/')) return relative_key_into(path.text(), key);
    // fs() yields a std::filesystem::path, so this picks the plain overload and does not recurse.
    path_key_into(path.fs(), key);
}

size_t PathKeyHash::operator()(std::string_view key) const {
    return std::_Hash_bytes(key.data(), key.size(), process_seed());
}

}  // namespace vantrel
