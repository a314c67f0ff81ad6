// Confirms a candidate bzip2 block by decoding it on its own. libbz2 decodes
// only whole streams, so the block's bits are re-framed as a one-block stream
// in memory: a stream header, the block moved to a byte boundary, the end
// marker and the block's CRC as the stream's combined CRC. libbz2 then checks
// the block CRC, and a block cut at the wrong place fails to decode.
#pragma once

#include "core/result.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

namespace vantrel {

// A block's compressed bytes from its marker on stay below this many (so a
// search for its end stops there), its decoded bytes below the second figure:
// more than any bzip2 compressor writes at the stream's level.
inline uint64_t bzip2_block_search_bytes(uint8_t level) { return level * uint64_t{400'000} + 65'536; }
inline size_t bzip2_block_out_limit(uint8_t level) { return level * size_t{5'200'000}; }

// Compressed bytes from archive offset `offset` on: a piece of the input,
// read once and shared by the blocks decoded from it.
struct Bzip2Piece {
    uint64_t offset = 0;
    std::vector<uint8_t> bytes;
    uint64_t end() const { return offset + bytes.size(); }
};
// Adjacent pieces in archive order.
using Bzip2Pieces = std::vector<std::shared_ptr<const Bzip2Piece>>;

class Bzip2BlockDecoder {
public:
    // Decodes archive bits [start, stop) of `bytes` (element 0 is archive byte
    // `base`), a block from its marker on, as a stream of block-size `level`.
    // The decoded bytes go to out[0, out_len), `out` growing as needed. True
    // when libbz2 accepts the stream, consumes all of it and produces at most
    // `max_out` bytes; false rejects the candidate. Only a decoder that cannot
    // start is an error.
    Result<bool> decode(std::span<const uint8_t> bytes, uint64_t base, uint64_t start, uint64_t stop, uint8_t level,
                        uint32_t block_crc, size_t max_out, std::vector<std::byte>& out, size_t& out_len);
    // The same for a block whose bytes lie in `pieces`, its CRC taken from
    // its header; false too when the pieces do not hold all of it.
    Result<bool> decode(const Bzip2Pieces& pieces, uint64_t start, uint64_t stop, uint8_t level, size_t max_out,
                        std::vector<std::byte>& out, size_t& out_len);

private:
    // Copies the archive bytes [offset, offset + n) to `to`; false when it cannot.
    using Gather = std::function<bool(uint8_t* to, uint64_t offset, size_t n)>;
    // Frames the block from its gathered bytes; false when they cannot be had.
    bool frame(const Gather& gather, uint64_t start, uint64_t stop, uint8_t level, const uint32_t* block_crc);
    Result<bool> run(size_t max_out, std::vector<std::byte>& out, size_t& out_len);

    std::vector<uint8_t> framed_;  // the one-block stream, reused between candidates
};

}  // namespace vantrel
