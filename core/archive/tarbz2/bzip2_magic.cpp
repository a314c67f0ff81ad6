#include "core/archive/tarbz2/bzip2_magic.h"

#include <algorithm>
#include <array>

namespace vantrel {
namespace {

constexpr uint64_t magic_mask = (uint64_t{1} << bzip2_magic_bits) - 1;

// The byte pairs that can follow the first byte of a marker starting at bit
// shift s of that byte: bits 8 - s to 24 - s of either marker, for s 0 to 7.
// Every marker covers such a pair whole, so a position whose pair is not in
// the table is passed over without comparing 48 bits.
struct PairTable {
    std::array<bool, 65536> possible{};
    constexpr PairTable() {
        for (uint64_t magic : {bzip2_block_magic, bzip2_end_magic})
            for (unsigned shift = 0; shift < 8; ++shift) possible[(magic >> (24 + shift)) & 0xffff] = true;
    }
};
constexpr PairTable pair_table;

}  // namespace

uint64_t bits_at(std::span<const uint8_t> bytes, uint64_t base, uint64_t first, unsigned n) {
    uint64_t value = 0;
    uint64_t at = first;
    unsigned left = n;
    while (left > 0) {
        uint8_t byte = bytes[at / 8 - base];
        unsigned offset = static_cast<unsigned>(at % 8);
        unsigned take = std::min(8 - offset, left);
        unsigned piece = (byte >> (8 - offset - take)) & ((1u << take) - 1);
        value = (value << take) | piece;
        at += take;
        left -= take;
    }
    return value;
}

std::optional<uint64_t> find_bzip2_magic(std::span<const uint8_t> bytes, uint64_t base, uint64_t from,
                                         uint64_t limit) {
    if (limit < bzip2_magic_bits || from > limit - bzip2_magic_bits) return std::nullopt;
    uint64_t last = limit - bzip2_magic_bits;  // the highest position a marker may start at
    for (uint64_t byte = from / 8; byte * 8 <= last; ++byte) {
        size_t i = static_cast<size_t>(byte - base);
        // A marker starting in this byte ends at most 6 bytes further on.
        if (!pair_table.possible[(bytes[i + 1] << 8) | bytes[i + 2]]) continue;
        uint64_t word = 0;
        for (size_t k = 0; k < 8; ++k) word = (word << 8) | (i + k < bytes.size() ? bytes[i + k] : 0);
        for (unsigned shift = 0; shift < 8; ++shift) {
            uint64_t p = byte * 8 + shift;
            if (p < from) continue;
            if (p > last) return std::nullopt;
            uint64_t value = (word >> (16 - shift)) & magic_mask;
            if (value == bzip2_block_magic || value == bzip2_end_magic) return p;
        }
    }
    return std::nullopt;
}

}  // namespace vantrel
