// The RAR header parser: walks the headers of one volume (RAR 5 or RAR 4),
// checks each header's CRC and sizes, decrypts encrypted headers and
// records every file header with where its data lies. Never reads data.
#pragma once

#include "core/archive/rar/rar_types.h"
#include "core/archive/rar/rar_volume_io.h"
#include "core/result.h"

#include <optional>
#include <string>
#include <string_view>

namespace vantrel {

Status parse_rar_headers(const RarVolume& volume, const std::optional<std::string>& password, RarParseState& state);

// Whether a name the decoder reports is the name of `entry`.
bool rar_name_matches(const RarEntry& entry, std::string_view name);

// A RAR 4 name field as stored (flag 0x0200: a Unicode form after a NUL).
std::string decode_rar4_name(std::string_view field, bool unicode_flag);

}  // namespace vantrel
