/*
 * Walks the archive's bytes from one frame header to the next and records where each frame lies
 * and what it needs, reading headers and skipping block contents. scan_zstd_frames picks the
 * start, read_frames loops over the magics, and read_frame follows one frame's block chain to its
 * end, which is where the loop looks for the next magic. Lengths taken from the archive are
 * checked against its end before the position moves past them. Dictionary and window limits are
 * applied last, once the whole structure has been read.
 */
#include "core/archive/tarzst/zstd_frames.h"

#include "core/archive/tar/stream_point_check.h"

#include <array>
#include <limits>

namespace vantrel {
namespace {

constexpr uint32_t frame_magic = 0xFD2FB528;
constexpr uint32_t skippable_magic = 0x184D2A50;  // upper 28 bits; the low 4 are free

// Little-endian, at most 8 bytes: 50 2A 4D 18 gives 0x184D2A50. An empty span gives 0.
uint64_t le(std::span<const std::byte> bytes) {
    uint64_t v = 0;
    for (size_t i = 0; i < bytes.size(); ++i) v |= static_cast<uint64_t>(bytes[i]) << (8 * i);
    return v;
}

// `len` may be 0 to 8. Header fields that are absent are read with 0 and so come out as 0.
Result<uint64_t> read_le(VolumeReader& reader, uint64_t pos, size_t len) {
    std::array<std::byte, 8> buf{};
    VT_TRY(read_zstd_bytes_at(reader, pos, std::span(buf).first(len)));
    return le(std::span(buf).first(len));
}

// Compares by subtraction because pos + len could wrap around for a huge length; testing len <=
// end first keeps end - len from wrapping.
bool fits(uint64_t pos, uint64_t len, uint64_t end) { return len <= end && pos <= end - len; }

// A size as the messages show it: 1000-based units with one decimal.
std::string size_text(uint64_t bytes) {
    // 1073741824 bytes are divided down to 1.07 and shown as "1.1 GB"; values past the last unit
    // stay in TB.
    if (bytes < 1000) return fmt::format("{} B", bytes);
    static constexpr const char* units[] = {"KB", "MB", "GB", "TB"};
    double value = static_cast<double>(bytes) / 1000;
    size_t unit = 0;
    while (value >= 1000 && unit + 1 < std::size(units)) value /= 1000, ++unit;
    return fmt::format("{:.1f} {}", value, units[unit]);
}

// Needs `p` at a frame magic and at least 4 bytes up to `end`.
Result<ZstdFrame> read_frame(VolumeReader& reader, uint64_t p, uint64_t end) {
    uint64_t left = end - p;
    if (left == 4) return error_msg_static("the archive ends inside a zstd frame header; it is truncated");
    // At least one byte, as the case of none is refused above. The cap of 14 is the longest header
    // after the magic: descriptor 1, window 1, dictionary ID 4, content size 8.
    std::vector<std::byte> head(std::min<uint64_t>(left - 4, 14));
    VT_TRY(read_zstd_bytes_at(reader, p + 4, head));
    uint8_t descriptor = static_cast<uint8_t>(head[0]);
    if (descriptor & 0x18) return error_msg_static("a zstd frame header sets a reserved bit; the archive is damaged");
    unsigned content_flag = descriptor >> 6;
    bool single_segment = descriptor & 0x20;
    ZstdFrame frame;
    frame.start = p;
    frame.has_checksum = descriptor & 0x04;
    uint64_t at = p + 5;
    if (!single_segment) {
        if (left - 4 < 2) return error_msg_static("the archive ends inside a zstd frame header; it is truncated");
        uint8_t w = static_cast<uint8_t>(head[1]);
        unsigned exponent = w >> 3, mantissa = w & 7;
        // The mantissa adds eighths of the base: byte 0x51 has exponent 10 and mantissa 1, so the
        // window is 1048576 + 131072 = 1179648 bytes.
        frame.window = (uint64_t{1024} << exponent) + (uint64_t{mantissa} << (exponent + 7));
        at = p + 6;
    }
    static constexpr size_t dictionary_sizes[] = {0, 1, 2, 4};
    size_t dictionary_size = dictionary_sizes[descriptor & 3];
    frame.dictionary_id = static_cast<uint32_t>(VT_TRY(read_le(reader, at, dictionary_size)));
    frame.has_dictionary = frame.dictionary_id != 0;
    at += dictionary_size;
    static constexpr size_t content_sizes[] = {0, 2, 4, 8};
    // Flag 0 means a one-byte size in a single-segment frame and no size field in others.
    size_t content_size = content_flag == 0 && single_segment ? 1 : content_sizes[content_flag];
    uint64_t content = VT_TRY(read_le(reader, at, content_size));
    // The two-byte form stores the size less 256, so a stored 0 means 256.
    if (content_size == 2) content += 256;
    at += content_size;
    // Such a frame has no window byte; its whole content serves as the window.
    if (single_segment) frame.window = content;

    for (;;) {
        if (!fits(at, 3, end)) return error_msg_static("the archive ends inside a zstd frame; it is truncated");
        uint64_t block = VT_TRY(read_le(reader, at, 3));
        unsigned type = (block >> 1) & 3;
        if (type == 3) return error_msg_static("a zstd frame uses a reserved block type; the archive is damaged");
        // Type 1 is one byte repeated, and the size field then counts the repeats. Header 0x000323
        // is a last block of that type with 100 repeats, yet it takes up a single byte after the
        // header.
        uint64_t size = type == 1 ? 1 : block >> 3;
        if (!fits(at + 3, size, end))
            return format_error("a zstd block says it holds {} bytes, more than the archive has; it is truncated",
                                size);
        at += 3 + size;
        if (block & 1) break;
    }
    if (frame.has_checksum) {
        if (!fits(at, 4, end))
            return error_msg_static("the archive ends before a zstd frame's checksum; it is truncated");
        at += 4;
    }
    frame.end = at;
    return frame;
}

// `p` moves only by lengths that were found to fit, so it stays at or below `end` and end - p
// cannot wrap.
Result<std::vector<ZstdFrame>> read_frames(const VolumeSet& set, uint64_t start) {
    VolumeReader reader = open_volume_reader(set);
    uint64_t end = reader.limit();
    if (start > end) return error_msg_static("the journal's resume point is past the end of the archive");
    constexpr std::string_view not_a_frame =
        "the journal's resume point does not name a zstd frame header; the archive will not be modified";
    std::vector<ZstdFrame> frames;
    uint64_t p = start;
    while (p < end) {
        uint64_t left = end - p;
        // True for the first header of a resumed scan only. A scan from 0 may open with a
        // skippable frame, but a resume point has to name a real one.
        bool at_resume_point = start != 0 && frames.empty();
        if (left < 4) return format_error("the archive ends {} bytes into a zstd frame header; it is truncated", left);
        uint32_t magic = static_cast<uint32_t>(VT_TRY(read_le(reader, p, 4)));
        if ((magic & 0xFFFFFFF0) == skippable_magic) {
            if (at_resume_point) return error_msg_static(not_a_frame);
            if (left < 8) return error_msg_static("the archive ends inside a skippable zstd frame; it is truncated");
            uint64_t size = VT_TRY(read_le(reader, p + 4, 4));
            if (!fits(p + 8, size, end))
                return format_error(
                    "a skippable zstd frame says it holds {} bytes, more than the archive has; it is truncated", size);
            // Skippable frames are not listed, so a frame's start can lie beyond the previous
            // frame's end.
            p += 8 + size;
            continue;
        }
        if (magic != frame_magic) {
            if (at_resume_point) return error_msg_static(not_a_frame);
            return format_error("the bytes at offset {} are not a zstd frame header; the archive is damaged", p);
        }
        ZstdFrame frame = VT_TRY(read_frame(reader, p, end));
        p = frame.end;
        frames.push_back(frame);
    }
    // Reached with an empty archive, one of skippable frames alone, or a resume point exactly at
    // the end.
    if (frames.empty())
        return format_error("the archive holds no zstd frame{}",
                            start != 0 ? " from the journal's resume point; it will not be modified" : "");
    return frames;
}

}  // namespace

Status read_zstd_bytes_at(VolumeReader& reader, uint64_t pos, std::span<std::byte> buf) {
    auto shorter = [](const EngineError& e) {
        return format_error("the archive is shorter than its zstd frame says; it is damaged: {}", e.full_text());
    };
    if (auto seek = reader.seek(SeekFrom::start(pos)); !seek) return shorter(seek.error());
    size_t done = 0;
    while (done < buf.size()) {
        Result<size_t> got = reader.read(buf.subspan(done));
        if (!got) {
            // Nothing was added to `done`, so the same range is asked for again.
            if (got.error().is_io(IoKind::Interrupted)) continue;
            return shorter(got.error());
        }
        // A read of 0 before the buffer is full would otherwise repeat forever.
        if (*got == 0) return shorter(error_msg_static("failed to fill whole buffer"));
        done += *got;
    }
    return ok_status();
}

Result<ZstdFrames> scan_zstd_frames(const VolumeSet& set, const std::optional<Resume>& resume) {
    ZstdFrames result;
    uint64_t start = 0;
    if (resume) {
        const StreamPoint& point = *VT_TRY(stream_point_of_kind(*resume, StreamKind::Zstd));
        if (resume->bit % 8 != 0)
            return error_msg_static(
                "the journal's resume point is not on a zstd frame boundary; the archive will not be modified");
        // The journal counts bits: 8192 is byte 1024.
        start = resume->bit / 8;
        // Keeps frame numbers relative to the whole stream, although the list starts at the resume
        // point.
        result.first_frame = point.block;
    }
    result.frames = VT_TRY(read_frames(set, start).context("reading the zstd stream's structure"));
    for (const ZstdFrame& frame : result.frames) {
        if (frame.has_dictionary)
            return unsupported(format_error(
                "a frame of the archive needs the zstd dictionary {}, and dictionaries are not supported",
                frame.dictionary_id));
        // A window of exactly the limit is accepted; it needs window log 30, the highest the frame
        // reader sets.
        if (frame.window > zstd_window_limit)
            return unsupported(format_error(
                "a frame of the archive needs a {} window, beyond the {} limit, so it cannot be decoded here. "
                "Recompress it without --long, or extract it with another program",
                size_text(frame.window), size_text(zstd_window_limit)));
    }
    return result;
}

}  // namespace vantrel
