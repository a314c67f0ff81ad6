/*
 * Decodes a gzip stream member by member: header, deflate data, trailer, then the next header.
 * `resume_deflate` drives this, reading a header whenever the reader stands outside a member and
 * checking the trailer as soon as the decoder reports the end of the deflate data. The running CRC
 * and length build up from step to step until the trailer confirms them. A `DeflatePoint` saves
 * that state with the bit position and window, and `resume_gzip_stream` puts it back, so a
 * restarted member is still checked as a whole.
 */
#include "core/archive/targz/gzip_stream.h"

#include <libdeflate.h>
#include <zlib.h>

namespace vantrel {
namespace {

constexpr uint8_t flag_hcrc = 1 << 1;
constexpr uint8_t flag_extra = 1 << 2;
constexpr uint8_t flag_name = 1 << 3;
constexpr uint8_t flag_comment = 1 << 4;
constexpr uint8_t flags_defined = 32;     // FLG values at or above are undefined
// 65536 bytes of text and the NUL still pass; a 65537th byte that is not NUL is refused.
constexpr size_t longest_text = 65537;    // a file name or comment with its NUL

EngineError ends_early() { return error_msg_static("the compressed data ends early"); }

// The header bytes after ID1, ID2 and CM, with the CRC-32 of every header byte read.
class HeaderInput {
public:
    // `crc` must already cover the header bytes read before this object exists, since the header's
    // own CRC counts from the member's first byte.
    HeaderInput(DeflateDecoder& decoder, uint32_t crc) : decoder_(decoder), crc_(crc) {}

    Result<uint8_t> byte() {
        std::optional<uint8_t> b = VT_TRY(decoder_.next_input_byte());
        if (!b) return ends_early();
        crc_ = static_cast<uint32_t>(crc32(crc_, &*b, 1));
        return *b;
    }
    Result<uint16_t> u16() {
        uint8_t low = VT_TRY(byte());
        uint8_t high = VT_TRY(byte());
        return static_cast<uint16_t>(low | high << 8);
    }
    uint32_t crc() const { return crc_; }

private:
    DeflateDecoder& decoder_;
    uint32_t crc_;
};

}  // namespace

Result<GzipReader> resume_gzip_stream(VolumeReader reader, uint64_t end, const DeflatePoint& point) {
    // The byte holding the point's first bit must lie inside the data; a member
    // may also start exactly at the end (the stream is then complete).
    uint64_t byte = point.bit / 8;
    // Bit 803 lies 3 bits into byte 100, so with `end` 100 it is refused, while bit 800 passes as
    // the exact end.
    bool partial = point.bit % 8 != 0;
    if (byte > end || (byte == end && partial) || (point.member_start && partial))
        return error_msg_static("the journal's resume point lies outside the compressed data");
    std::span<const uint8_t> window;
    // A member start refers to no earlier output, so a window stored with such a point is ignored.
    if (!point.member_start) window = point.window;
    DeflateDecoder decoder = VT_TRY(start_deflate(std::move(reader), point.bit, end, window));
    GzipReader gzip(std::move(decoder));
    // The trailer covers the member from its first byte, so the output before the point has to
    // count in the CRC and length here.
    gzip.member_crc_ = point.member_crc;
    gzip.member_len_ = point.member_len;
    gzip.inside_ = !point.member_start;
    return gzip;
}

Result<bool> GzipReader::read_member_header() {
    // Taken before any read, so that the errors below name the member's first byte.
    uint64_t start = decoder_.next_byte();
    auto unexpected = [start]() { return format_error("unexpected data follows the compressed data at byte {}", start); };

    std::optional<uint8_t> first = VT_TRY(decoder_.next_input_byte());
    if (!first) return false;
    if (*first == 0) {
        // Zero bytes may pad the stream to its end, and nothing else may follow.
        for (;;) {
            std::optional<uint8_t> next = VT_TRY(decoder_.next_input_byte());
            if (!next) return false;
            if (*next != 0) return unexpected();
        }
    }
    static constexpr uint8_t magic[3] = {0x1f, 0x8b, 8};
    if (*first != magic[0]) return unexpected();
    for (size_t i = 1; i < 3; ++i) {
        std::optional<uint8_t> b = VT_TRY(decoder_.next_input_byte());
        // Data that ends within these three bytes is reported as unexpected data too, not as an
        // early end.
        if (!b || *b != magic[i]) return unexpected();
    }

    HeaderInput in(decoder_, static_cast<uint32_t>(crc32(0, magic, 3)));
    uint8_t flags = VT_TRY(in.byte());
    if (flags >= flags_defined)
        return format_error("the gzip member at byte {} uses header flags that are not defined", start);
    // The values are not used, but the bytes must pass through `in` to enter the header CRC.
    for (int i = 0; i < 6; ++i) VT_TRY(in.byte());  // MTIME, XFL, OS
    if (flags & flag_extra) {
        uint16_t extra_len = VT_TRY(in.u16());
        for (uint16_t i = 0; i < extra_len; ++i) VT_TRY(in.byte());
    }
    for (uint8_t text_flag : {flag_name, flag_comment}) {
        if (!(flags & text_flag)) continue;
        for (size_t count = 1;; ++count) {
            if (VT_TRY(in.byte()) == 0) break;
            if (count == longest_text)
                return format_error(
                    "the gzip member at byte {} has a file name or comment longer than 64 KB, which is not supported",
                    start);
        }
    }
    if (flags & flag_hcrc) {
        // Taken before the stored value is read, because `u16` adds those two bytes to the running
        // CRC as well.
        uint16_t expected = static_cast<uint16_t>(in.crc() & 0xffff);
        uint16_t stored = VT_TRY(in.u16());
        if (stored != expected)
            return format_error("the gzip member at byte {} has a damaged header (CRC mismatch)", start);
    }
    inside_ = true;
    member_crc_ = 0;
    member_len_ = 0;
    return true;
}

Status GzipReader::finish_member() {
    // Must come before the trailer reads, so that they begin at the byte right after the deflate
    // data.
    decoder_.return_unused_bytes();
    uint8_t trailer[8];
    for (uint8_t& b : trailer) {
        std::optional<uint8_t> got = VT_TRY(decoder_.next_input_byte());
        if (!got) return ends_early();
        b = *got;
    }
    auto le32 = [](const uint8_t* p) {
        return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
               static_cast<uint32_t>(p[3]) << 24;
    };
    if (le32(trailer) != member_crc_) return error_msg_static("the decompressed data is damaged (CRC mismatch)");
    // The trailer holds the length modulo 2^32: a member of 5368709120 bytes (5 GiB) stores
    // 1073741824.
    if (le32(trailer + 4) != static_cast<uint32_t>(member_len_))
        return error_msg_static("the decompressed data is damaged (length mismatch)");
    VT_TRY(decoder_.reset_stream());
    inside_ = false;
    return ok_status();
}

// Loops over steps that give no output, such as an empty member, because callers take 0 as the end
// or the stop. When a member ends, its trailer is checked before the step's bytes are returned, so
// a mismatch gives the error instead of those bytes.
Result<size_t> resume_deflate(GzipReader& reader, std::span<std::byte> buf) {
    if (buf.empty() || reader.finished_) return size_t{0};
    for (;;) {
        // Checked before the header read: at a stop on a member start, the next header stays
        // unread and the position can still be taken as a point.
        if (reader.at_stop()) return size_t{0};
        if (!reader.inside_) {
            bool member = VT_TRY(reader.read_member_header());
            if (!member) {
                reader.finished_ = true;
                return size_t{0};
            }
        }
        size_t produced = VT_TRY(reader.decoder_.inflate_step(buf));
        reader.member_len_ += produced;
        reader.member_crc_ = libdeflate_crc32(reader.member_crc_, buf.data(), produced);
        if (reader.decoder_.ended()) VT_TRY(reader.finish_member());
        if (produced != 0) return produced;
    }
}

Result<std::optional<DeflatePoint>> take_deflate_point(const GzipReader& reader) {
    if (reader.finished_) return std::optional<DeflatePoint>();
    const DeflateDecoder& decoder = reader.decoder_;
    if (!reader.inside_) {
        DeflatePoint point;
        // Members begin on whole bytes; the point's other fields keep their defaults, which
        // describe a member start.
        point.bit = decoder.next_byte() * 8;
        return std::optional<DeflatePoint>(std::move(point));
    }
    if (!decoder.at_block_boundary()) return std::optional<DeflatePoint>();
    DeflatePoint point;
    point.window = VT_TRY(decoder.window());
    point.bit = decoder.bit_position();
    point.member_len = reader.member_len_;
    point.member_crc = reader.member_crc_;
    point.member_start = false;
    return std::optional<DeflatePoint>(std::move(point));
}

// Gives an offset in the same cases as `take_deflate_point`, without fetching the window. Inside a
// member the bit position is rounded down: bit 803 gives byte 100.
std::optional<uint64_t> GzipReader::resume_offset() const {
    if (finished_) return std::nullopt;
    if (!inside_) return decoder_.next_byte();
    if (decoder_.at_block_boundary()) return decoder_.bit_position() / 8;
    return std::nullopt;
}

}  // namespace vantrel
