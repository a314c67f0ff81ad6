/*
 * Finds and decodes the trailing records of an archive from bytes the caller has already read, and
 * builds such records in a buffer. Nothing here does any input or output. Reading and writing
 * share one convention: a narrow field of all ones means that the real value stands in the ZIP64
 * form.
 */
#include "core/archive/zip/end_records.h"

#include "core/archive/zip/zip_bytes.h"

#include <algorithm>

namespace vantrel {

std::optional<size_t> find_end_record(std::span<const std::byte> bytes) {
    if (bytes.size() < zip_end_record_size) return std::nullopt;
    // Starts at the last position where a whole record fits and counts down to 0 inclusive;
    // testing before the decrement keeps the unsigned index from wrapping. For exactly 22 bytes
    // only position 0 is tried.
    for (size_t p = bytes.size() - zip_end_record_size + 1; p-- > 0;) {
        if (zip_u32(bytes, p) != zip_end_record_signature) continue;
        // A signature that turns up inside a comment is passed over when the length read behind it
        // runs past the end. Bytes after the comment are allowed.
        if (p + zip_end_record_size + zip_u16(bytes, p + 20) <= bytes.size()) return p;
    }
    return std::nullopt;
}

namespace {

std::optional<Zip64Fields> parse_zip64_block(std::span<const std::byte> record, bool wants_part) {
    if (record.size() < zip_central_record_size) return std::nullopt;
    size_t name_len = zip_u16(record, 28);
    size_t extra_len = zip_u16(record, 30);
    if (zip_central_record_size + name_len + extra_len > record.size()) return std::nullopt;

    uint32_t uncompressed = zip_u32(record, 24);
    uint32_t compressed = zip_u32(record, 20);
    uint32_t offset = zip_u32(record, 42);
    uint16_t part = zip_u16(record, 34);
    // Starts with the narrow values, so fields without a marker keep them and only marked ones are
    // replaced.
    Zip64Fields fields{uncompressed, compressed, offset, part};
    bool wide_uncompressed = uncompressed == 0xFFFFFFFF;
    bool wide_compressed = compressed == 0xFFFFFFFF;
    bool wide_offset = offset == 0xFFFFFFFF;
    bool wide_part = wants_part && part == 0xFFFF;
    if (!wide_uncompressed && !wide_compressed && !wide_offset && !wide_part) return fields;

    auto extra = record.subspan(zip_central_record_size + name_len, extra_len);
    while (extra.size() >= 4) {
        uint16_t id = zip_u16(extra, 0);
        size_t size = zip_u16(extra, 2);
        if (size > extra.size() - 4) return std::nullopt;
        auto data = extra.subspan(4, size);
        extra = extra.subspan(4 + size);
        // The first block with the ZIP64 id settles the result, even when it turns out too short.
        if (id != zip64_extra_id) continue;

        // The block holds values only for marked fields, in this fixed order and without gaps. If
        // just the offset is marked, it is at byte 0; if both sizes are marked too, it is at byte
        // 16. Changing the order of the calls would mix up the values.
        size_t at = 0;
        auto take64 = [&](uint64_t& field) {
            if (at + 8 > data.size()) return false;
            field = zip_u64(data, at);
            at += 8;
            return true;
        };
        if (wide_uncompressed && !take64(fields.uncompressed_size)) return std::nullopt;
        if (wide_compressed && !take64(fields.compressed_size)) return std::nullopt;
        if (wide_offset && !take64(fields.local_header_offset)) return std::nullopt;
        if (wide_part) {
            if (at + 4 > data.size()) return std::nullopt;
            fields.part = zip_u32(data, at);
        }
        return fields;
    }
    return std::nullopt;
}

}  // namespace

std::optional<Zip64Fields> parse_zip64_extra(std::span<const std::byte> record) {
    return parse_zip64_block(record, true);
}

std::optional<Zip64Fields> parse_zip64_sizes(std::span<const std::byte> record) {
    return parse_zip64_block(record, false);
}

void write_zip_end_records(std::vector<std::byte>& buffer, bool force_zip64, uint32_t part,
                           uint64_t entries, uint64_t cd_size, uint64_t cd_offset,
                           std::span<const std::byte> comment) {
    // The length field has 16 bits, so the cut must come before the size is written.
    comment = comment.first(std::min<size_t>(comment.size(), 0xFFFF));
    // The limits are one below the markers, as a real value equal to a marker would be misread:
    // 65,534 entries fit the plain record, 65,535 need ZIP64.
    bool zip64 = force_zip64 || part > 0xFFFE || entries > 0xFFFE || cd_size > 0xFFFFFFFE ||
                 cd_offset > 0xFFFFFFFE;
    if (zip64) {
        put_zip_u32(buffer, zip64_end_record_signature);
        // The size field leaves out the signature and itself, 12 bytes together, so it holds 56 -
        // 12 = 44.
        put_zip_u64(buffer, zip64_end_record_size - 12);
        put_zip_u16(buffer, 45);
        put_zip_u16(buffer, 45);
        put_zip_u32(buffer, part);
        put_zip_u32(buffer, part);
        put_zip_u64(buffer, entries);
        put_zip_u64(buffer, entries);
        put_zip_u64(buffer, cd_size);
        put_zip_u64(buffer, cd_offset);

        put_zip_u32(buffer, zip64_locator_signature);
        put_zip_u32(buffer, part);
        // The ZIP64 record's own offset, which holds only if the buffer is written directly after
        // the central directory.
        put_zip_u64(buffer, cd_offset + cd_size);
        put_zip_u32(buffer, part + 1);
    }
    // Values too large are clamped to the all-ones marker, which sends a reader to the ZIP64
    // record. When ZIP64 was merely forced, the real values stay here and agree with it.
    auto part16 = static_cast<uint16_t>(std::min<uint32_t>(part, 0xFFFF));
    auto entries16 = static_cast<uint16_t>(std::min<uint64_t>(entries, 0xFFFF));
    put_zip_u32(buffer, zip_end_record_signature);
    put_zip_u16(buffer, part16);
    put_zip_u16(buffer, part16);
    put_zip_u16(buffer, entries16);
    put_zip_u16(buffer, entries16);
    put_zip_u32(buffer, static_cast<uint32_t>(std::min<uint64_t>(cd_size, 0xFFFFFFFF)));
    put_zip_u32(buffer, static_cast<uint32_t>(std::min<uint64_t>(cd_offset, 0xFFFFFFFF)));
    put_zip_u16(buffer, static_cast<uint16_t>(comment.size()));
    buffer.insert(buffer.end(), comment.begin(), comment.end());
}

}  // namespace vantrel
