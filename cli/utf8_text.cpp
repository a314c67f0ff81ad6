/*
 * Trims white space in one forward pass with ICU. The result is a view into the caller's text and
 * must not outlive it.
 */
#include "cli/utf8_text.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdint>

namespace vantrel::cli {

namespace {

// Decodes the code point at `pos` and moves `pos` past it; negative when malformed.
UChar32 next_code_point(std::string_view text, int32_t& pos) {
    UChar32 c;
    U8_NEXT(reinterpret_cast<const uint8_t*>(text.data()), pos, static_cast<int32_t>(text.size()), c);
    return c;
}

}  // namespace

std::string_view trim_unicode_space(std::string_view text) {
    int32_t pos = 0;
    // Starting with `begin` at the end and `end` at zero makes a blank or empty text come out
    // empty.
    int32_t begin = static_cast<int32_t>(text.size());
    int32_t end = 0;
    while (pos < static_cast<int32_t>(text.size())) {
        int32_t start = pos;
        UChar32 c = next_code_point(text, pos);
        // For " a b " this leaves `begin` at 1 and `end` at 4, so the inner blank stays.
        if (c < 0 || !u_isUWhiteSpace(c)) {
            if (begin > start) begin = start;
            end = pos;
        }
    }
    if (begin >= end) return {};
    return text.substr(static_cast<size_t>(begin), static_cast<size_t>(end - begin));
}

}  // namespace vantrel::cli
