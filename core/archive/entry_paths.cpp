/*
 * Turns stored entry names into relative paths by rebuilding them component by component, refusing
 * the whole name when one component could lead outside the destination, and checks the length of
 * single components.
 */
#include "core/archive/entry_paths.h"

#include "core/shown_text.h"

#include <string>

namespace vantrel {
namespace {

bool is_separator(char c) { return c == '/' || c == '\\'; }

bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// "C:" or "C:anything": a component that Windows reads as naming a drive.
bool has_drive_prefix(std::string_view piece) {
    return piece.size() >= 2 && is_ascii_letter(piece[0]) && piece[1] == ':';
}

}  // namespace

std::optional<std::filesystem::path> sanitize_entry_path(std::string_view name) {
    if (name.find('\0') != std::string_view::npos) return std::nullopt;

    std::string result;
    size_t pos = 0;
    // For example, "/a\.\b//c" gives the pieces "", "a", ".", "b", "", "c" and so the result
    // "a/b/c".
    while (pos < name.size()) {
        size_t end = pos;
        while (end < name.size() && !is_separator(name[end])) ++end;
        std::string_view piece = name.substr(pos, end - pos);
        // Skips the separator; after the last piece this is name.size() + 1, which simply ends the
        // loop.
        pos = end + 1;

        if (piece.empty() || piece == ".") continue;
        if (piece == ".." || has_drive_prefix(piece)) return std::nullopt;
        if (!result.empty()) result += '/';
        result += piece;
    }
    if (result.empty()) return std::nullopt;
    return std::filesystem::path(std::move(result));
}

EngineError outside_destination_error(std::string_view name) {
    return format_error("'{}' would be written outside the destination folder; extraction refused",
                        shown_text(name));
}

std::optional<std::string_view> check_windows_name(std::string_view component) {
    // The working suffix ".vantrel-part" takes 13 bytes, and 242 + 13 = 255.
    if (component.size() > max_entry_name_bytes) return "the name is longer than 242 bytes";
    return std::nullopt;
}

}  // namespace vantrel
