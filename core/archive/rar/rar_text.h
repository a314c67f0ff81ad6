// Conversions between the UTF-8 names and passwords of the engine and the
// UTF-16 (RAR formats) or wchar_t (UnRAR interface) units of RAR.
#pragma once

#include <string>
#include <string_view>

namespace vantrel {

// The code points of UTF-8 text; invalid sequences become U+FFFD.
std::u32string code_points(std::string_view utf8);
std::u16string utf16_of(std::string_view utf8);
std::wstring wide_of(std::string_view utf8);
// Unpaired surrogates (and, for wchar_t, values beyond Unicode) become U+FFFD.
std::string utf8_of(std::u16string_view units);
std::string utf8_of(std::wstring_view units);

}  // namespace vantrel
