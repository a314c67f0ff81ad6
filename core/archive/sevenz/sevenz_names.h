// Names as 7z stores them: UTF-16. A name that is not valid UTF-8 keeps its
// bytes the way 7z writers on Unix keep them: each byte of an invalid
// sequence becomes U+EF80..U+EFFF, and a reader turns those back into the
// bytes wherever that gives the same units again.
#pragma once

#include <string>
#include <string_view>

namespace vantrel {

// The UTF-16 units of a name's bytes.
std::u16string sevenz_name_units(std::string_view name);

// The bytes of stored units; false for units that are not valid UTF-16
// (an unpaired surrogate).
bool sevenz_name_bytes(std::u16string_view units, std::string& name);

}  // namespace vantrel
