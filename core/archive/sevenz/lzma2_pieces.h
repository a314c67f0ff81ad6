// Where an LZMA2 stream can be cut: multi-threaded encoders start each of
// their blocks with a dictionary reset, and the stretches between resets
// decode on their own. Found from the chunk headers alone, without decoding.
#pragma once

#include "core/archive/storage/volume_reader.h"
#include "core/result.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace vantrel {

// What an LZMA2 chunk's header says.
struct Lzma2Chunk {
    size_t header = 0;  // bytes of the header itself
    uint64_t packed = 0;
    uint64_t unpacked = 0;
    bool reset = false;  // of the dictionary: a piece starts here
};

// The length of the header that starts with `control` (1 for the end
// marker, 0 for a control byte no chunk starts with).
size_t lzma2_header_size(uint8_t control);
// The chunk of the whole header `head`.
Lzma2Chunk parse_lzma2_chunk(std::span<const std::byte> head);

struct Lzma2Piece {
    uint64_t packed_start = 0;  // in the joined archive stream
    uint64_t packed_size = 0;  // without the stream's end marker
    uint64_t start = 0;  // of its decoded bytes, in the stream's output
    uint64_t size = 0;
};

// The pieces of the LZMA2 stream of `size` bytes at `start`, in order; an
// error where the chunk headers do not make a whole stream.
Result<std::vector<Lzma2Piece>> find_lzma2_pieces(VolumeReader& reader, uint64_t start, uint64_t size);

}  // namespace vantrel
