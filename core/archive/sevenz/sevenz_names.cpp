/*
 * Converts names between bytes and UTF-16 in both directions, carrying bytes that are not valid
 * UTF-8 as private-use units. The way back calls the way out to check that its result reproduces
 * the stored units.
 */
#include "core/archive/sevenz/sevenz_names.h"

#include "core/utf8.h"

namespace vantrel {
namespace {

// Added to the raw byte: an invalid 0xE9 becomes U+EFE9.
constexpr char16_t byte_base = 0xEF00;

bool is_byte_unit(char32_t c) { return c >= byte_base + 0x80 && c <= byte_base + 0xFF; }

}  // namespace

std::u16string sevenz_name_units(std::string_view name) {
    std::u16string out;
    for (size_t at = 0; at < name.size();) {
        const size_t length = utf8_sequence_length(name, at);
        if (length == 0) {
            out += static_cast<char16_t>(byte_base + static_cast<uint8_t>(name[at]));
            ++at;
            continue;
        }
        append_utf16(out, utf8_code_point(name, at, length));
        at += length;
    }
    return out;
}

bool sevenz_name_bytes(std::u16string_view units, std::string& name) {
    std::string text, bytes;
    bool any_byte = false;
    for (size_t i = 0; i < units.size(); ++i) {
        char32_t c = units[i];
        if (c >= 0xD800 && c < 0xDC00) {
            if (i + 1 >= units.size() || units[i + 1] < 0xDC00 || units[i + 1] >= 0xE000) return false;
            // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600; the increment consumes the low
            // half.
            c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
        } else if (c >= 0xDC00 && c < 0xE000) {
            return false;
        }
        append_utf8(text, c);
        // Units EFC3 EFA9 give bytes C3 A9, which re-encode as the single unit 00E9, so the text
        // wins.
        if (is_byte_unit(c)) {
            bytes += static_cast<char>(c & 0xFF);
            any_byte = true;
        } else {
            append_utf8(bytes, c);
        }
    }
    // The bytes only where writing them gives these units again, so a name of
    // private-use characters that happen to spell valid UTF-8 keeps its text.
    name = any_byte && sevenz_name_units(bytes) == units ? std::move(bytes) : std::move(text);
    return true;
}

}  // namespace vantrel
