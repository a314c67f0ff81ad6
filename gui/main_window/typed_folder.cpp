/*
 * Cleans the text of a path field and resolves it to a folder, working on text alone without
 * looking at the disk.
 */
#include "gui/main_window/typed_folder.h"

#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace vantrel::gui::main_window {

std::string typed_folder_path(std::string_view text) {
    const icu::UnicodeString whole = icu::UnicodeString::fromUTF8(text);
    int32_t start = 0;
    // `end` is exclusive and counts UTF-16 units. Trimming space before quotes means that space
    // inside the quotes stays: `" /a" ` gives ` /a`.
    int32_t end = whole.length();
    while (start < end && u_isUWhiteSpace(whole.char32At(start))) start = whole.moveIndex32(start, 1);
    while (end > start && u_isUWhiteSpace(whole.char32At(whole.moveIndex32(end, -1)))) end = whole.moveIndex32(end, -1);
    while (start < end && whole.charAt(start) == u'"') ++start;
    while (end > start && whole.charAt(end - 1) == u'"') --end;
    std::string result;
    whole.tempSubStringBetween(start, end).toUTF8String(result);
    return result;
}

std::filesystem::path typed_folder_target(std::string_view text, const std::filesystem::path& shown,
                                          const std::optional<std::filesystem::path>& home) {
    const std::string typed = typed_folder_path(text);
    if (typed.empty()) return {};
    // "~" is cut after one character and "~/docs" after two, leaving "docs"; with its slash left
    // on, the right side would be absolute and replace the home folder. "~name" does not match and
    // counts as relative text.
    if (home && (typed == "~" || typed.starts_with("~/"))) return *home / std::string_view(typed).substr(typed.size() > 1 ? 2 : 1);
    const std::filesystem::path path(typed);
    return path.is_absolute() ? path : shown / path;
}

}  // namespace vantrel::gui::main_window
