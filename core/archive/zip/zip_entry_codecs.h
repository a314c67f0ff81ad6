// The decompressors of ZIP entry data. Each reads an entry's compressed bytes
// (already decrypted) from a ByteSource and is one itself.
#pragma once

#include "core/archive/codecs/byte_source.h"
#include "core/result.h"

#include <cstdint>
#include <memory>

namespace vantrel {

// ZIP compression method numbers this reader decodes.
namespace zip_method {
inline constexpr uint16_t stored = 0;
inline constexpr uint16_t deflate = 8;
inline constexpr uint16_t deflate64 = 9;
inline constexpr uint16_t bzip2 = 12;
inline constexpr uint16_t lzma = 14;
inline constexpr uint16_t zstd_old = 20;  // the number zstd had before APPNOTE 6.3.8
inline constexpr uint16_t zstd = 93;
inline constexpr uint16_t xz = 95;
inline constexpr uint16_t ppmd = 98;
}  // namespace zip_method

// Whether entries compressed with `method` (the real method, under any
// encryption) can be decoded.
bool zip_method_supported(uint16_t method);

// A decoder of `method` reading from `input`, which must outlive it. Stored
// data needs none: the answer is then null. `flags` are the entry's general
// purpose flags; the sizes are the directory's, for the methods whose data
// records no length of its own (`packed_size` without encryption overhead).
Result<std::unique_ptr<ByteSource>> open_zip_decompressor(uint16_t method, uint16_t flags, ByteSource& input,
                                                          uint64_t packed_size, uint64_t uncompressed_size);

}  // namespace vantrel
