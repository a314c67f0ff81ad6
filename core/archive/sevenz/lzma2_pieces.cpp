/*
 * Walks an LZMA2 stream from chunk header to chunk header, stepping over the packed data, and
 * notes a piece at each dictionary reset. find_lzma2_pieces gets the header's length from
 * lzma2_header_size and its sizes from parse_lzma2_chunk. A piece's packed size is known only at
 * the next reset or at the end marker, so it is filled in then.
 */
#include "core/archive/sevenz/lzma2_pieces.h"

#include <algorithm>
#include <array>

namespace vantrel {
namespace {

EngineError broken(const char* what) { return damaged(error_msg_static(what)); }

}  // namespace

size_t lzma2_header_size(uint8_t control) {
    if (control == 0x00) return 1;
    if (control == 0x01 || control == 0x02) return 3;
    if (control < 0x80) return 0;
    // From 0xC0 on, the chunk brings new LZMA properties, which take a sixth header byte.
    return control >= 0xC0 ? 6 : 5;
}

Lzma2Chunk parse_lzma2_chunk(std::span<const std::byte> head) {
    const uint8_t control = static_cast<uint8_t>(head[0]);
    auto byte = [&](size_t i) { return static_cast<uint64_t>(head[i]); };
    Lzma2Chunk chunk;
    chunk.header = head.size();
    chunk.reset = control == 0x01 || control >= 0xE0;
    if (control == 0x00) return chunk;
    if (control == 0x01 || control == 0x02) {
        chunk.packed = chunk.unpacked = (byte(1) << 8 | byte(2)) + 1;
        return chunk;
    }
    // The control byte's low five bits are the top of the size less one: 0xE1 0x00 0x00 gives
    // 0x10000 + 1 = 65537 bytes.
    chunk.unpacked = ((static_cast<uint64_t>(control & 0x1F) << 16) | byte(1) << 8 | byte(2)) + 1;
    chunk.packed = (byte(3) << 8 | byte(4)) + 1;
    return chunk;
}

Result<std::vector<Lzma2Piece>> find_lzma2_pieces(VolumeReader& reader, uint64_t start, uint64_t size) {
    std::vector<Lzma2Piece> pieces;
    const uint64_t end = start + size;
    uint64_t at = start;
    uint64_t decoded = 0;
    for (;;) {
        if (at >= end) return broken("the LZMA2 data ends early");
        // A chunk's header is at most six bytes.
        std::array<std::byte, 6> head{};
        const size_t got = static_cast<size_t>(std::min<uint64_t>(head.size(), end - at));
        VT_TRY(reader.read_exact_at(at, std::span(head).first(got)));
        const size_t header = lzma2_header_size(static_cast<uint8_t>(head[0]));
        if (header == 0) return broken("the LZMA2 data is damaged");
        if (header == 1) {
            if (pieces.empty()) return broken("the LZMA2 data holds no chunk");
            pieces.back().packed_size = at - pieces.back().packed_start;
            return pieces;
        }
        if (header > got) return broken("the LZMA2 data ends early");
        const Lzma2Chunk chunk = parse_lzma2_chunk(std::span(head).first(header));
        // `header` is at most `got`, and `got` at most end - at, so the right side cannot wrap
        // below zero.
        if (chunk.packed > end - at - header) return broken("the LZMA2 data ends early");
        if (chunk.reset) {
            if (!pieces.empty()) pieces.back().packed_size = at - pieces.back().packed_start;
            pieces.push_back(Lzma2Piece{at, 0, decoded, 0});
        } else if (pieces.empty()) {
            return broken("the LZMA2 data does not start with a reset");
        }
        pieces.back().size += chunk.unpacked;
        decoded += chunk.unpacked;
        at += header + chunk.packed;
    }
}

}  // namespace vantrel
