// The probes that format detection asks of the compressed tar readers:
// whether a bzip2, xz or zstd stream begins with a tar.
#pragma once

#include "core/archive/storage/volume_set.h"
#include "core/result.h"

#include <string_view>

namespace vantrel {

// True when the set's bzip2 data begins with a ustar header; read and decoding errors are returned.
Result<bool> bzip2_holds_tar(const VolumeSet& set);

// True when the set's xz streams are readable and their data begins with a
// tar entry header; every failure gives false.
bool xz_holds_tar(const VolumeSet& set);

// True when the set's zstd data (skippable frames passed over) begins with a
// ustar header; refusals, decoding and read errors are returned.
Result<bool> zstd_holds_tar(const VolumeSet& set);

// "ustar" at offset 257 of a tar's first bytes, of which at least 263 are given.
bool starts_with_ustar_header(std::string_view start);

}  // namespace vantrel
