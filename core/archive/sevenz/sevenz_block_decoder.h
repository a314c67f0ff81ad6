// A 7z block's decoder: the coder graph (coders joined by bind pairs, fed by
// the block's packed streams) built into one ByteSource of the block's output.
#pragma once

#include "core/archive/codecs/byte_source.h"
#include "core/archive/sevenz/sevenz_header.h"
#include "core/archive/storage/volume_reader.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace vantrel {

class KeyCache;

// Whether the block's graph can be built and decoded: every coder a method
// this build decodes with its number of inputs, every input fed once, by a
// packed stream or a bind pair, and no loops. Fails with the refusal's text.
Status check_sevenz_block(const SevenZipFolder& folder);

// Where the block's packed streams lie in the joined archive stream, in order.
struct PackedRange {
    uint64_t start = 0;
    uint64_t size = 0;
};
Result<std::vector<PackedRange>> sevenz_packed_ranges(const SevenZipHeader& header, size_t folder);
// The bytes of `range`, read through `reader` (which must outlive it); ending early is damage.
std::unique_ptr<ByteSource> open_packed_range(VolumeReader& reader, PackedRange range);

// The decoded output of block `folder`, read from its packed streams through
// `reader`, which must outlive the result. `keys` holds the password (null:
// none given). `threads` is the decoders' thread budget.
Result<std::unique_ptr<ByteSource>> open_sevenz_block(const SevenZipHeader& header, size_t folder, VolumeReader& reader,
                                                      KeyCache* keys, uint32_t threads);

}  // namespace vantrel
