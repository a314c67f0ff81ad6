// UTF-8 checks and conversions. File names are bytes; these decide whether
// they can be stored in a journal or shown as text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vantrel {

void append_utf8(std::string& out, char32_t c);
// Length of the valid UTF-8 sequence at `at`, or 0 when it is not one
// (overlong forms, surrogates and values above U+10FFFF are invalid).
size_t utf8_sequence_length(std::string_view s, size_t at);
// The code point of the valid sequence of `length` bytes at `at`.
char32_t utf8_code_point(std::string_view s, size_t at, size_t length);
// One code point as UTF-16: a surrogate pair above U+FFFF.
void append_utf16(std::u16string& out, char32_t c);
bool is_valid_utf8(std::string_view bytes);
// The bytes as UTF-8, each invalid sequence replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// A to Z lowered, every other byte kept.
inline char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
std::string ascii_lower(std::string_view text);

}  // namespace vantrel
