// Text of ZIP entry names: code page 437 (the names of entries without the
// UTF-8 flag) converted to UTF-8.
#pragma once

#include "core/utf8.h"

#include <string>
#include <string_view>

namespace vantrel {

// Bytes below 0x80 are kept as ASCII; the upper half maps to its characters.
std::string cp437_to_utf8(std::string_view bytes);

// A stored entry name as text: UTF-8 when flagged so (and valid), else CP437.
std::string decode_zip_name(std::string_view raw, bool utf8_flag);

}  // namespace vantrel
