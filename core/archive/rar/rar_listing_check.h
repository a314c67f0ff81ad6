// The cross-check of our own header reading against the UnRAR interface's
// listing: both must see the same files, or the decoder would decode other
// files than the ones whose space the engine releases.
#pragma once

#include "core/archive/rar/rar_types.h"
#include "core/archive/storage/volume_set.h"
#include "core/result.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vantrel {

// `progress` is the planning's record: its stop is looked at before each entry.
Status unrar_listing_check(const std::filesystem::path& first_volume, const std::vector<RarEntry>& entries,
                           const std::optional<std::string>& password, const ReadProgress& progress);

// Why the active UnRAR cannot decode these entries, as a refusal ending
// "Nothing was modified"; none when it can.
std::optional<EngineError> unrar_decoder_refusal(const std::vector<RarEntry>& entries, bool solid, bool rar4);

}  // namespace vantrel
