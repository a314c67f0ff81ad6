#include "core/archive/rar/rar_text.h"

#include "core/utf8.h"

namespace vantrel {
namespace {

char32_t valid_or_replacement(char32_t c) { return (c >= 0xD800 && c < 0xE000) || c > 0x10FFFF ? U'\xFFFD' : c; }

}  // namespace

std::u32string code_points(std::string_view utf8) {
    std::u32string out;
    const std::string clean = utf8_lossy(utf8);
    for (size_t i = 0; i < clean.size();) {
        const size_t n = utf8_sequence_length(clean, i);
        out.push_back(utf8_code_point(clean, i, n));
        i += n;
    }
    return out;
}

std::u16string utf16_of(std::string_view utf8) {
    std::u16string out;
    for (char32_t c : code_points(utf8)) append_utf16(out, c);
    return out;
}

std::wstring wide_of(std::string_view utf8) {
    std::wstring out;
    for (char32_t c : code_points(utf8)) out.push_back(static_cast<wchar_t>(c));
    return out;
}

std::string utf8_of(std::u16string_view units) {
    std::string out;
    for (size_t i = 0; i < units.size(); ++i) {
        char32_t c = units[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            ++i;
        }
        append_utf8(out, valid_or_replacement(c));
    }
    return out;
}

std::string utf8_of(std::wstring_view units) {
    std::string out;
    for (wchar_t c : units) append_utf8(out, valid_or_replacement(static_cast<char32_t>(c)));
    return out;
}

}  // namespace vantrel
