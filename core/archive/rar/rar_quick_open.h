// The RAR 5 quick-open record: copies of headers a decoder may read instead
// of the headers themselves. Every copy must equal the header it copies, or
// the decoder could see other files than the ones planned.
#pragma once

#include "core/archive/rar/rar_types.h"
#include "core/archive/rar/rar_volume_io.h"
#include "core/result.h"

#include <optional>
#include <span>
#include <string>

namespace vantrel {

// The offset the main header's locator record gives, or none.
std::optional<uint64_t> find_quick_open_offset(std::span<const uint8_t> extra);

// Runs at the main header (volume offset `main_at`, extra area `extra`);
// `key` is the volume's header key when its headers are encrypted.
Status check_quick_open(const RarVolume& volume, uint64_t main_at, std::span<const uint8_t> extra,
                        const SecretBytes* key, const std::optional<std::string>& password, RarParseState& state);

}  // namespace vantrel
