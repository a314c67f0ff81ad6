/*
 * Locates the streams and blocks of xz data by working from the end of the volume set towards its
 * start, without decompressing. A stream's footer gives the size of its index, the index gives the
 * sizes of its blocks, and those sizes, subtracted backwards from the index, give the block
 * offsets and at last the stream's start, in front of which the next footer is looked for. Block
 * headers are then read and held against the index. Whether the decoder can handle the result is a
 * separate, later step, so an unsupported filter does not stop the structure from being read.
 */
#include "core/archive/tarxz/xz_stream.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <string_view>

namespace vantrel {
namespace {

constexpr std::array<std::byte, 6> stream_magic = {std::byte{0xFD}, std::byte{'7'}, std::byte{'z'},
                                                   std::byte{'X'},  std::byte{'Z'}, std::byte{0x00}};
constexpr uint64_t gib = uint64_t{1} << 30;
// The field counts 4-byte units less one, so the largest accepted value, 0xFFFFFF, means 0x1000000
// * 4 bytes. This also bounds the buffer read_stream allocates for the index.
constexpr uint64_t max_backward_size_field = 0x1000000;  // an index of at most 64 MiB

EngineError bad(std::string_view text) { return error_msg_static(text); }

// zlib takes the length as a uInt, so the input must fit one; the longest input here is the index,
// which max_backward_size_field bounds.
uint32_t crc32_of(std::span<const std::byte> bytes) {
    return static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

// Assembled byte by byte, so the host's byte order does not matter: 10 00 00 00 (hex) gives 16.
// The caller guarantees four bytes from `at`.
uint32_t le32(std::span<const std::byte> bytes, size_t at) {
    uint32_t v = 0;
    for (size_t i = 0; i < 4; ++i) v |= static_cast<uint32_t>(bytes[at + i]) << (8 * i);
    return v;
}

// Rounds up to the 4-byte unit xz pads blocks to: 89 becomes 92, and 92 stays 92.
uint64_t up_to_4(uint64_t v) { return v + ((4 - v % 4) % 4); }

Result<uint8_t> read_byte(ByteCursor& cursor) {
    if (cursor.pos >= cursor.bytes.size()) return bad("a truncated block header");
    return static_cast<uint8_t>(cursor.bytes[cursor.pos++]);
}

// BCJ start offsets must be a multiple of the architecture's instruction size.
std::optional<uint32_t> bcj_alignment(uint64_t id) {
    switch (id) {
        case 0x04: return 1;   // x86
        case 0x05: return 4;   // PowerPC
        case 0x06: return 16;  // IA-64
        case 0x07: return 4;   // ARM
        case 0x08: return 2;   // ARM-Thumb
        case 0x09: return 4;   // SPARC
        case 0x0A: return 4;   // ARM64
        case 0x0B: return 2;   // RISC-V
        default: return std::nullopt;
    }
}

// An unknown filter ID yields kind Unsupported instead of an error, so that xz_filter_refusal can
// name the filter later. Malformed properties of a known filter do fail here.
Result<XzFilter> classify_filter(uint64_t id, std::span<const std::byte> props) {
    if (id == xz_filter_lzma2) {
        if (props.size() != 1 || static_cast<uint8_t>(props[0]) >= 0x40) return bad("bad LZMA2 properties");
        uint8_t d = static_cast<uint8_t>(props[0]);
        if (d > 40) return bad("an LZMA2 dictionary beyond the format");
        // The low bit picks 2 or 3 and the rest is the shift: d = 0 gives 2 << 11 = 4 KiB, d = 1
        // gives 3 << 11 = 6 KiB, d = 22 gives 2 << 22 = 8 MiB. d = 40 would be 4 GiB, one more
        // than 32 bits hold, so it becomes the maximum.
        uint32_t dict = d == 40 ? std::numeric_limits<uint32_t>::max() : (2u | (d & 1u)) << (d / 2 + 11);
        return XzFilter{XzFilterKind::Lzma2, dict, id};
    }
    if (id == xz_filter_delta) {
        if (props.size() != 1) return bad("bad delta properties");
        // The byte stores the distance less one, so 0 to 255 stand for 1 to 256.
        return XzFilter{XzFilterKind::Delta, static_cast<uint32_t>(props[0]) + 1, id};
    }
    if (std::optional<uint32_t> align = bcj_alignment(id)) {
        if (props.size() != 0 && props.size() != 4) return bad("bad BCJ properties size");
        uint32_t offset = props.empty() ? 0 : le32(props, 0);
        if (offset % *align != 0) return bad("a BCJ start offset is misaligned");
        return XzFilter{XzFilterKind::Bcj, offset, id};
    }
    return XzFilter{XzFilterKind::Unsupported, 0, id};
}

// Header bytes from the flags byte up to (not including) the CRC.
Status parse_block_header(std::span<const std::byte> header, XzBlock& block) {
    // header[0] is the size byte read_block has already used, so the fields begin at index 2. The
    // cursor's span leaves out the last four bytes, so no field can run into the CRC.
    uint8_t flags = static_cast<uint8_t>(header[1]);
    if (flags & 0x3C) return bad("reserved bits are set in a block header");
    ByteCursor cursor{header.first(header.size() - 4), 2};
    if (flags & 0x40) {
        uint64_t compressed = VT_TRY(read_xz_varint(cursor));
        // read_block must have set compressed_size from the index record before this comparison.
        if (compressed != block.compressed_size) return bad("a block header's compressed size lies against the index");
    }
    if (flags & 0x80) {
        uint64_t uncompressed = VT_TRY(read_xz_varint(cursor));
        if (uncompressed != block.uncompressed_size)
            return bad("a block header's uncompressed size lies against the index");
    }
    // Two bits hold the number of filters less one, so a block has one to four.
    size_t count = (flags & 0x03) + 1;
    for (size_t i = 0; i < count; ++i) {
        uint64_t id = VT_TRY(read_xz_varint(cursor));
        uint64_t props_size = VT_TRY(read_xz_varint(cursor));
        if (id >= (uint64_t{1} << 62) || props_size > 64) return bad("an out of range filter entry");
        // The subtraction cannot wrap, because read_byte never moves pos past the end. The test
        // has to come before subspan, which does not check its range itself.
        if (props_size > cursor.bytes.size() - cursor.pos) return bad("a truncated block header");
        std::span<const std::byte> props = cursor.bytes.subspan(cursor.pos, props_size);
        cursor.pos += props_size;
        block.filters.push_back(VT_TRY(classify_filter(id, props)));
    }
    for (size_t i = cursor.pos; i < cursor.bytes.size(); ++i)
        if (cursor.bytes[i] != std::byte{0}) return bad("a block header's padding is not null");

    const std::vector<XzFilter>& filters = block.filters;
    if (filters.empty()) return bad("a block with no filters");
    for (size_t i = 0; i + 1 < filters.size(); ++i)
        if (filters[i].kind == XzFilterKind::Lzma2) return bad("LZMA2 must be the block's last filter");
    // Delta and BCJ only transform bytes, so a decompressing filter must follow them. An
    // Unsupported filter may stand last here and is refused later.
    XzFilterKind last = filters.back().kind;
    if (last == XzFilterKind::Delta || last == XzFilterKind::Bcj) return bad("the block's last filter cannot be last");
    return ok_status();
}

// Expects start, unpadded_size and uncompressed_size to be filled in already by read_stream.
// header_read is set last, so it is true only for a block whose header passed each test.
Status read_block(VolumeReader& reader, const XzCheck& check, XzBlock& block) {
    std::vector<std::byte> first = VT_TRY(read_exact_at(reader, block.start, 1));
    uint8_t size_byte = static_cast<uint8_t>(first[0]);
    // The byte counts 4-byte units less one: 2 means a 12-byte header, 255 means 1024 bytes. Zero
    // is the value that marks an index, so no block can start with it.
    if (size_byte == 0) return bad("a block header size is out of range");
    uint64_t header_size = (uint64_t{size_byte} + 1) * 4;
    // The unpadded size covers header, compressed data and check, but not the padding. Demanding
    // more than header and check keeps the subtraction from wrapping and leaves at least one data
    // byte: 105 with a check of 4 and a header of 12 leaves 89.
    if (block.unpadded_size <= check.size + header_size) return bad("a block header does not fit its index record");
    uint64_t compressed = block.unpadded_size - check.size - header_size;

    std::vector<std::byte> header(header_size);
    header[0] = first[0];
    std::vector<std::byte> rest = VT_TRY(read_exact_at(reader, block.start + 1, header_size - 1));
    std::copy(rest.begin(), rest.end(), header.begin() + 1);
    // The CRC covers the size byte too, which is why header[0] is put back in front. It is tested
    // before any field is parsed.
    if (crc32_of(std::span(header).first(header_size - 4)) != le32(header, header_size - 4))
        return bad("the block header CRC32 does not match");

    block.compressed_size = compressed;
    VT_TRY(parse_block_header(header, block));
    block.header_size = header_size;
    block.data_start = block.start + header_size;
    // The padding lies between data and check, so 89 data bytes put the check 92 bytes after
    // data_start.
    block.check_offset = block.data_start + up_to_4(compressed);
    block.header_read = true;
    return ok_status();
}

// The stream whose footer ends at `end`.
Result<XzStream> read_stream(VolumeReader& reader, uint64_t end, uint64_t resume_offset) {
    // A stream takes at least 32 bytes: a 12-byte header, an 8-byte index and a 12-byte footer.
    if (end < 32 || reader.limit() < end) return bad("the file ends before a whole stream");
    std::vector<std::byte> footer = VT_TRY(read_exact_at(reader, end - 12, 12));
    if (footer[10] != std::byte{'Y'} || footer[11] != std::byte{'Z'}) return bad("missing the footer magic bytes");
    // Footer layout: CRC in bytes 0 to 3, backward size in 4 to 7, stream flags in 8 and 9, magic
    // in 10 and 11. The CRC covers bytes 4 to 9.
    if (crc32_of(std::span(footer).subspan(4, 6)) != le32(footer, 0))
        return bad("the stream footer CRC32 does not match");
    uint64_t field = le32(footer, 4);
    if (field >= max_backward_size_field)
        return unsupported(bad("the index is larger than 64 MiB, which this build does not read"));
    // This size includes the index's own CRC. A field of 1 means 8 bytes, from end - 20 to end -
    // 12, of which the last four, at end - 16, are the CRC.
    uint64_t index_size = field * 4 + 4;
    if (end - 12 < index_size) return bad("the footer's backward size reaches past the file");

    XzStream stream;
    stream.end = end;
    stream.index_start = end - 12 - index_size;
    stream.check = xz_check_from_id(static_cast<uint8_t>(footer[9]) & 0x0F);

    std::vector<std::byte> index = VT_TRY(read_exact_at(reader, stream.index_start, field * 4));
    if (index.empty()) return bad("a truncated block header");
    if (index[0] != std::byte{0}) return bad("the index does not start with its indicator");
    ByteCursor cursor{index, 1};
    uint64_t count = VT_TRY(read_xz_varint(cursor));
    // A record is two integers of at least one byte each, so a larger count cannot be true. The
    // reserve below is capped as well, because the count is used before the index CRC has been
    // compared.
    if (count > index.size() / 2) return bad("the index claims more records than the file can hold");
    stream.blocks.reserve(std::min<uint64_t>(count, 1024));
    for (uint64_t i = 0; i < count; ++i) {
        XzBlock block;
        block.unpadded_size = VT_TRY(read_xz_varint(cursor));
        block.uncompressed_size = VT_TRY(read_xz_varint(cursor));
        stream.blocks.push_back(std::move(block));
    }
    for (size_t i = cursor.pos; i < index.size(); ++i)
        if (index[i] != std::byte{0}) return bad("the index padding is not null");
    std::vector<std::byte> stored_crc = VT_TRY(read_exact_at(reader, end - 16, 4));
    if (crc32_of(index) != le32(stored_crc, 0)) return bad("the index CRC32 does not match");

    // The index holds sizes, not offsets, so the blocks are placed from the last to the first,
    // ending at the index. An unpadded size of 105 with a check of 4 has a body of 101, padded to
    // 104, and takes 108 bytes in all.
    uint64_t at = stream.index_start;
    for (auto it = stream.blocks.rbegin(); it != stream.blocks.rend(); ++it) {
        if (it->unpadded_size < stream.check.size) return bad("an index record is smaller than the check");
        uint64_t body = it->unpadded_size - stream.check.size;
        uint64_t total = body + ((4 - body % 4) % 4);
        // The first half catches a wrap while rounding up, the second a wrap when the check size
        // is added below.
        if (total < body || total > std::numeric_limits<uint64_t>::max() - stream.check.size)
            return bad("the index records do not fit the space of the stream");
        total += stream.check.size;
        if (total > at) return bad("the index records do not fit the space of the stream");
        at -= total;
        it->start = at;
        // For a block in front of the resume offset, data_start and check_offset keep this value,
        // the block's start; read_block replaces them for the others.
        it->data_start = at;
        it->check_offset = at;
    }
    // The 12 bytes in front of the first block are the stream header.
    if (at < 12) return bad("the index records reach past the start of the stream");
    stream.start = at - 12;

    // A resume offset past the stream's start means the header may already be released, so the
    // flags then rest on the footer alone.
    if (resume_offset <= stream.start) {
        std::vector<std::byte> header = VT_TRY(read_exact_at(reader, stream.start, 12));
        if (!std::equal(stream_magic.begin(), stream_magic.end(), header.begin()))
            return bad("missing the stream magic bytes");
        if (header[6] != std::byte{0} || static_cast<uint8_t>(header[7]) >= 16) return bad("bad stream flags");
        if (crc32_of(std::span(header).subspan(6, 2)) != le32(header, 8))
            return bad("the stream header CRC32 does not match");
        if (header[6] != footer[8] || header[7] != footer[9]) return bad("the footer flags differ from the header");
    }

    for (XzBlock& block : stream.blocks) {
        if (block.start < resume_offset) continue;
        VT_TRY(read_block(reader, stream.check, block));
    }

    for (const XzBlock& block : stream.blocks) {
        if (block.uncompressed_size > std::numeric_limits<uint64_t>::max() - stream.uncompressed)
            return bad("the total uncompressed size overflows");
        stream.uncompressed += block.uncompressed_size;
    }
    return stream;
}

// Each pass ends where the stream just read starts, so `end` falls until a stream starts at offset
// 0.
Result<XzIndex> read_all_streams(const VolumeSet& set, uint64_t resume_offset) {
    VolumeReader reader = open_volume_reader(set);
    XzIndex result;
    uint64_t end = VT_TRY(skip_stream_padding(reader, reader.limit()));
    for (;;) {
        XzStream stream = VT_TRY(read_stream(reader, end, resume_offset));
        uint64_t start = stream.start;
        result.streams.push_back(std::move(stream));
        if (start == 0) break;
        // With a resume offset, a second stream is refused before anything in front of this one is
        // read.
        if (resume_offset != 0) return bad("a resume point names a stream that is not the file's only one");
        end = VT_TRY(skip_stream_padding(reader, start));
        if (end == 0) return bad("the file starts in the middle of a stream");
    }
    // The streams were found last to first.
    std::reverse(result.streams.begin(), result.streams.end());
    for (const XzStream& stream : result.streams) {
        if (stream.uncompressed > std::numeric_limits<uint64_t>::max() - result.uncompressed)
            return bad("the total uncompressed size overflows");
        result.uncompressed += stream.uncompressed;
    }
    return result;
}

}  // namespace

XzCheck xz_check_from_id(uint8_t id) {
    // The size is known even for IDs of kind Other, such as 4 bytes for ID 2, so the blocks can be
    // laid out although the check cannot be verified.
    static constexpr uint8_t sizes[16] = {0, 4, 4, 4, 8, 8, 8, 16, 16, 16, 32, 32, 32, 64, 64, 64};
    XzCheckKind kind = XzCheckKind::Other;
    if (id == 0) kind = XzCheckKind::None;
    if (id == 1) kind = XzCheckKind::Crc32;
    if (id == 4) kind = XzCheckKind::Crc64;
    if (id == 10) kind = XzCheckKind::Sha256;
    return XzCheck{kind, id, sizes[id & 0x0F]};
}

// Seven bits per byte, lowest first, with the top bit set while more follow: AC 02 (hex) is 0x2C +
// (2 << 7) = 300. Nine bytes give the full 63 bits. A zero byte after the first is refused, since
// it would give a value a second, longer spelling.
Result<uint64_t> read_xz_varint(ByteCursor& cursor) {
    uint8_t byte = VT_TRY(read_byte(cursor));
    uint64_t value = byte & 0x7F;
    if (!(byte & 0x80)) return value;
    for (unsigned shift = 7; shift <= 56; shift += 7) {
        byte = VT_TRY(read_byte(cursor));
        if (byte == 0) return bad("a multibyte integer continued into a zero byte");
        value |= uint64_t{byte & 0x7Fu} << shift;
        if (!(byte & 0x80)) return value;
    }
    // Nine bytes all asked for more, so this fails in any case; the tenth byte only decides the
    // message.
    byte = VT_TRY(read_byte(cursor));
    if (byte == 0) return bad("a multibyte integer continued into a zero byte");
    return bad("a multibyte integer overflows 63 bits");
}

Result<std::vector<std::byte>> read_exact_at(VolumeReader& reader, uint64_t pos, size_t len) {
    std::vector<std::byte> out(len);
    VT_TRY(reader.seek(SeekFrom::start(pos)));
    size_t done = 0;
    while (done < len) {
        Result<size_t> got = reader.read(std::span(out).subspan(done));
        if (!got) {
            if (got.error().is_io(IoKind::Interrupted)) continue;
            return std::move(got).error();
        }
        if (*got == 0) return bad("failed to fill whole buffer");
        done += *got;
    }
    return out;
}

Result<uint64_t> skip_stream_padding(VolumeReader& reader, uint64_t end) {
    // Backwards a page at a time: a read per byte makes a long zero run at
    // the end of a damaged file take minutes per gigabyte.
    constexpr uint64_t chunk = 4096;
    uint64_t at = end;
    while (at > 0) {
        // With `end` at 10000 and eight zero bytes before it, the first pass reads from 5904 and
        // stops at 9992. A chunk of nothing but zeros moves `at` to `from`, and the search goes
        // on.
        uint64_t from = at - std::min(at, chunk);
        std::vector<std::byte> bytes = VT_TRY(read_exact_at(reader, from, static_cast<size_t>(at - from)));
        auto last = std::find_if(bytes.rbegin(), bytes.rend(), [](std::byte b) { return b != std::byte{0}; });
        at -= static_cast<uint64_t>(last - bytes.rbegin());
        if (last != bytes.rend()) break;
    }
    if ((end - at) % 4 != 0) return bad("the file ends in a partial run of stream padding");
    return at;
}

Result<XzIndex> read_xz_streams(const VolumeSet& set, uint64_t resume_offset) {
    return read_all_streams(set, resume_offset).context("reading the xz stream's structure");
}

std::optional<EngineError> xz_filter_refusal(const XzFilter& filter) {
    // Exactly 1 GiB passes (d = 36 in classify_filter); the next size, 1.5 GiB, is refused.
    if (filter.kind == XzFilterKind::Lzma2 && filter.value > gib)
        return unsupported(
            bad("a block of the archive names an LZMA2 dictionary beyond 1 GiB, which is not supported"));
    if (filter.kind == XzFilterKind::Unsupported)
        return unsupported(
            format_error("a block of the archive uses the xz filter {:#x}, which is not supported", filter.id));
    return std::nullopt;
}

Status accept_xz_streams(const XzIndex& index) {
    if (index.streams.size() != 1)
        return unsupported(format_error(
            "the archive holds {} xz streams one after another, which is not supported. Extract them as separate "
            "archives",
            index.streams.size()));
    const XzStream& stream = index.streams[0];
    if (stream.check.kind == XzCheckKind::Sha256)
        return unsupported(bad("the archive checks every xz block with SHA-256, which is not supported. xz's "
                               "default --check=crc64, or --check=crc32, works"));
    if (stream.check.kind == XzCheckKind::Other)
        return unsupported(bad("the archive checks its xz blocks with a check of an unknown kind, which is not supported"));
    // A block whose header was not read has no filters and passes unexamined.
    for (const XzBlock& block : stream.blocks) {
        bool behind_another = false;
        for (const XzFilter& filter : block.filters) {
            if (std::optional<EngineError> refusal = xz_filter_refusal(filter)) return std::move(*refusal);
            // Our RISC-V converter runs over liblzma's output, so only in front of the chain.
            if (filter.id == xz_filter_riscv && behind_another)
                return unsupported(format_error("a block of the archive uses the xz filter {:#x}, which is not supported",
                                                filter.id));
            // RISC-V then LZMA2 passes, while delta, RISC-V, LZMA2 is refused at its second
            // filter.
            behind_another = behind_another || filter.id != xz_filter_riscv;
        }
    }
    return ok_status();
}

Result<XzIndex> parse_xz_index(const VolumeSet& set, const std::optional<Resume>& resume) {
    // The resume position is in bits; without one, offset 0 has all headers read.
    XzIndex index = VT_TRY(read_xz_streams(set, resume ? resume->bit / 8 : 0));
    VT_TRY(accept_xz_streams(index));
    return index;
}

}  // namespace vantrel
