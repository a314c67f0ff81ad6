// The probes that format detection asks of the compressed tar readers for
// bzip2, xz and zstd: whether a compressed stream begins with a tar. Each
// reads only the start of the decompressed data through the plain stream
// decoder, so damage further on is not noticed here (the xz probe also parses
// the index, without which the stream cannot be opened for extraction).
#pragma once

#include "core/archive/storage/volume_reader.h"
#include "core/archive/storage/volume_set.h"
#include "core/result.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace vantrel {

// Up to `limit` decompressed bytes of a bzip2 stream (or several in a row)
// from the reader's position. Fewer only when the stream ends; a stream cut
// short or not decodable is an error.
Result<std::string> bzip2_stream_start(VolumeReader& reader, size_t limit);

// True when the set's xz streams have a readable index and their data begins
// with a tar entry header; every failure gives false.
bool xz_holds_tar(const VolumeSet& set);

// True when the set's zstd data (skippable frames passed over) begins with a
// ustar header; decoding and read errors are returned.
Result<bool> zstd_holds_tar(const VolumeSet& set);

// "ustar" at offset 257 of a tar's first bytes, of which at least 263 are given.
bool starts_with_ustar_header(std::string_view start);

}  // namespace vantrel
