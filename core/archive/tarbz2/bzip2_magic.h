// The two 48-bit markers of a bzip2 stream and the search for them at any bit
// position. The format stores no block lengths, so a block's end is found by
// looking for the next marker; a match may also be chance data inside a block
// and is only a candidate.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace vantrel {

inline constexpr uint64_t bzip2_block_magic = 0x314159265359;
inline constexpr uint64_t bzip2_end_magic = 0x177245385090;
inline constexpr unsigned bzip2_magic_bits = 48;

// `n` (at most 64) bits starting at archive bit `first`, most significant
// first, from `bytes` whose element 0 is archive byte `base`. The bits must lie
// inside `bytes`.
uint64_t bits_at(std::span<const uint8_t> bytes, uint64_t base, uint64_t first, unsigned n);

// The lowest bit position p >= `from` with p + 48 <= `limit` (all archive bit
// positions inside `bytes`) where either marker stands; none when there is none.
std::optional<uint64_t> find_bzip2_magic(std::span<const uint8_t> bytes, uint64_t base, uint64_t from,
                                         uint64_t limit);

}  // namespace vantrel
