/*
 * Rejects roots and drive prefixes first, then cuts the path at either slash and tests each
 * component. The list form stops at the first unsafe path.
 */
#include "core/archive/unsafe_path.h"

namespace vantrel {
namespace {

bool is_separator(char c) { return c == '/' || c == '\\'; }

}  // namespace

bool is_unsafe_path(std::string_view path) {
    if (path.empty()) return false;
    if (is_separator(path.front())) return true;  // a root, or a share prefix
    if (path.size() >= 2 && path[1] == ':') return true;  // a drive prefix
    bool first = true;
    size_t pos = 0;
    // The bound includes the end, so "a/" yields a last empty part, which passes.
    while (pos <= path.size()) {
        size_t end = pos;
        while (end < path.size() && !is_separator(path[end])) ++end;
        std::string_view part = path.substr(pos, end - pos);
        if (part == "..") return true;
        // "./a" is unsafe, while "a/./b" is not.
        if (first && part == ".") return true;
        first = false;
        pos = end + 1;
    }
    return false;
}

bool has_unsafe_path(const std::vector<std::string>& paths) {
    for (const std::string& p : paths)
        if (is_unsafe_path(p)) return true;
    return false;
}

}  // namespace vantrel
