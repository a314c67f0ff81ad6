// The container structure of xz data, read from the archive's end without
// decompressing anything: each stream's footer, index, header and block
// headers. It tells where every block's bytes lie, so that a tar.xz can be
// decoded block by block, resumed at any block start, and released behind.
#pragma once

#include "core/archive/storage/volume_reader.h"
#include "core/archive/storage/volume_set.h"
#include "core/journal/resume_record.h"
#include "core/result.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace vantrel {

enum class XzCheckKind { None, Crc32, Crc64, Sha256, Other };

struct XzCheck {
    XzCheckKind kind = XzCheckKind::None;
    uint8_t id = 0;    // the raw check ID of the stream flags
    uint8_t size = 0;  // bytes of the check field after each block
    bool operator==(const XzCheck&) const = default;
};

// The check kind and size that a check ID stands for.
XzCheck xz_check_from_id(uint8_t id);

enum class XzFilterKind { Lzma2, Delta, Bcj, Unsupported };

struct XzFilter {
    XzFilterKind kind = XzFilterKind::Unsupported;
    uint32_t value = 0;  // LZMA2: dictionary size; delta: distance; BCJ: start offset
    uint64_t id = 0;
    bool operator==(const XzFilter&) const = default;
};

inline constexpr uint64_t xz_filter_lzma2 = 0x21;
inline constexpr uint64_t xz_filter_delta = 0x03;
inline constexpr uint64_t xz_filter_riscv = 0x0B;

// One block, as its index record and (when read) its header describe it.
struct XzBlock {
    std::vector<XzFilter> filters;  // header order; empty when the header was not read
    uint64_t start = 0;             // offset of the block header's first byte
    uint64_t header_size = 0;       // 0 when the header was not read
    uint64_t data_start = 0;
    uint64_t compressed_size = 0;   // 0 when the header was not read
    uint64_t uncompressed_size = 0;
    uint64_t check_offset = 0;      // where the block's check field lies
    uint64_t unpadded_size = 0;
    // The header lies at or after the resume offset and was read and verified.
    bool header_read = false;
    bool operator==(const XzBlock&) const = default;
};

struct XzStream {
    std::vector<XzBlock> blocks;
    uint64_t start = 0;        // offset of the stream header
    uint64_t index_start = 0;
    uint64_t end = 0;          // just after the stream footer
    uint64_t uncompressed = 0;
    XzCheck check;
};

struct XzIndex {
    std::vector<XzStream> streams;  // archive order
    uint64_t uncompressed = 0;
};

// In-memory bytes read with a moving position.
struct ByteCursor {
    std::span<const std::byte> bytes;
    size_t pos = 0;
};

// One multibyte integer of the xz format.
Result<uint64_t> read_xz_varint(ByteCursor& cursor);

// Exactly `len` bytes at `pos`; an interrupted read is retried, an end of the
// data before the buffer is full fails with "failed to fill whole buffer".
Result<std::vector<std::byte>> read_exact_at(VolumeReader& reader, uint64_t pos, size_t len);

// The offset just after the last non-zero byte before `end` (0 when all are
// zero); fails when the zero run is not a multiple of 4 bytes.
Result<uint64_t> skip_stream_padding(VolumeReader& reader, uint64_t end);

// Every stream of the set, from its end backwards. Structure before
// `resume_offset` is not read, since those bytes may already be released.
// Errors carry the context "reading the xz stream's structure".
Result<XzIndex> read_xz_streams(const VolumeSet& set, uint64_t resume_offset);

// What the tar.xz reader can decode: one stream, a verified check kind, and
// filters it has a decoder for. Refusals are Unsupported.
Status accept_xz_streams(const XzIndex& index);

// Why a filter cannot be decoded here, when it cannot.
std::optional<EngineError> xz_filter_refusal(const XzFilter& filter);

// read_xz_streams at the resume's byte offset, then accept_xz_streams.
Result<XzIndex> parse_xz_index(const VolumeSet& set, const std::optional<Resume>& resume);

}  // namespace vantrel
