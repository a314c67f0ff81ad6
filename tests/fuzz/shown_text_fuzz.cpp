// libFuzzer target over the display rule for names: whatever bytes a name
// holds, what is shown is valid UTF-8 with no control, bidi control or
// Unicode line break left in it, and showing it again changes nothing.
#include "core/shown_text.h"
#include "core/utf8.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

char32_t code_point(std::string_view text, size_t at, size_t length) {
    char32_t c = static_cast<uint8_t>(text[at]);
    if (length > 1) c &= 0x7F >> length;
    for (size_t i = 1; i < length; ++i) c = (c << 6) | (static_cast<uint8_t>(text[at + i]) & 0x3F);
    return c;
}

bool changes_reading(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x061C || c == 0x200E || c == 0x200F ||
           (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0x2028 || c == 0x2029;
}

void check_shown(std::string_view shown, bool line_feeds_allowed) {
    if (!vantrel::is_valid_utf8(shown)) __builtin_trap();
    for (size_t at = 0; at < shown.size();) {
        const size_t length = vantrel::utf8_sequence_length(shown, at);
        const char32_t c = code_point(shown, at, length);
        if (changes_reading(c) && !(line_feeds_allowed && c == '\n')) __builtin_trap();
        at += length;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string shown = vantrel::shown_text(bytes);
    check_shown(shown, false);
    if (vantrel::shown_text(shown) != shown) __builtin_trap();
    check_shown(vantrel::shown_lines(bytes), true);
    return 0;
}
