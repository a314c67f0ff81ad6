// The output of a stream's first blocks, kept from the planning walk for the
// extraction's walk that follows it, so that their decode is not repeated and
// the pool starts on the later blocks at once. A kept block is used only
// while its compressed bytes still have the CRC-32 planning recorded for
// them: what is written is what the archive holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

namespace vantrel {

class Bzip2HeadBlocks {
public:
    // The most output kept.
    static constexpr size_t max_bytes = size_t{32} << 20;

    struct Block {
        uint64_t start = 0;  // bit position of the block's marker
        uint64_t stop = 0;   // of the marker that ends it
        uint8_t level = 0;   // its stream's
        uint32_t crc = 0;    // of the bytes holding its bits
        std::vector<std::byte> out;
    };

    // Keeps the next block of the walk while the kept output stays within
    // max_bytes; past that, none is kept any more, so that the kept ones are
    // the first of the walk. Without the memory for a copy, it stops keeping.
    void keep(uint64_t start, uint64_t stop, uint8_t level, uint32_t crc, std::span<const std::byte> out);
    bool full() const;
    // Where the kept blocks start, and where they end: the start of the
    // first block not kept. None when none is kept.
    std::optional<uint64_t> begin() const;
    std::optional<uint64_t> end() const;

    // The kept block at bit `start`, given once.
    std::optional<Block> take(uint64_t start);

private:
    mutable std::mutex mutex_;
    std::deque<Block> blocks_;
    size_t bytes_ = 0;
    bool full_ = false;
};

// The CRC-32 a kept block is checked by: of the bytes holding archive bits
// [start, stop), from `bytes` whose element 0 is archive byte `base`.
uint32_t bzip2_block_bytes_crc(std::span<const uint8_t> bytes, uint64_t base, uint64_t start, uint64_t stop);

}  // namespace vantrel
