// Text of ZIP entry names: code page 437 (the names of entries without the
// UTF-8 flag) converted to UTF-8.
#pragma once

#include "core/utf8.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace vantrel {

// Bytes below 0x80 are kept as ASCII; the upper half maps to its characters.
std::string cp437_to_utf8(std::string_view bytes);

// How a name without the UTF-8 flag is read. `Unix`: a Unicode path extra
// field (0x7075) whose CRC matches the stored name gives the name, else bytes
// that are valid UTF-8 are UTF-8 (Info-ZIP on Unix-like hosts stores them so,
// unflagged), else CP437. `HostBytes`: as `Unix`, but a name made on a
// Unix-like host keeps its bytes even when they are not UTF-8, as file names
// there are bytes. `FlagOnly`: always CP437. The older rules are how journals
// written before the newer ones read names; a resume of such a journal keeps
// its names.
enum class ZipNameRule { HostBytes, Unix, FlagOnly };

// Whether a ZIP entry's "version made by" host keeps file names as bytes
// (Unix, BeOS, OS X).
bool zip_host_is_unix_like(uint8_t host_system);

// A stored entry name: UTF-8 when flagged so (and valid), else by `rule`.
// `extra` is the entry's central extra fields.
std::string decode_zip_name(std::string_view raw, bool utf8_flag, std::span<const std::byte> extra,
                            uint8_t host_system, ZipNameRule rule);

}  // namespace vantrel
