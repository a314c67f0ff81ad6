/*
 * Reads a split archive's index from its end backwards: the end record, a ZIP64 record if a
 * locator precedes it, then the central directory these point to. Each structure must end exactly
 * where the next begins, so a wrong or missing part shows up before any entry is used.
 * Part-relative offsets become absolute positions across the joined parts. The bytes come through
 * a range-reading function, so the same parser serves both the volumes and a saved copy of the
 * tail.
 */
#include "core/archive/zip/split_zip_index.h"

#include "core/archive/storage/volume_names.h"
#include "core/archive/zip/end_records.h"
#include "core/archive/zip/zip_bytes.h"
#include "core/archive/zip/zip_read.h"

#include <algorithm>
#include <limits>
#include <optional>

namespace vantrel {
namespace {

constexpr uint64_t max_split_index_size = 1'000'000'000;

// The absolute position of offset `offset` within part `part`, when valid: an
// offset may equal a part's size only when another part follows, and then it
// names that part's first byte.
std::optional<uint64_t> position_in_part(const VolumeList& volumes, uint64_t part, uint64_t offset) {
    if (part >= volumes.size()) return std::nullopt;
    const Volume& v = volumes[part];
    bool last = part + 1 == volumes.size();
    if (offset < v.size || (offset == v.size && !last)) return v.start + offset;
    return std::nullopt;
}

// The six numbers of the end records, widened to hold their ZIP64 forms.
struct EndFields {
    uint64_t this_part;
    uint64_t cd_part;
    uint64_t on_part;
    uint64_t total;
    uint64_t cd_size;
    uint64_t cd_offset;
};

EndFields read_end_fields(std::span<const std::byte> record) {
    return {zip_u16(record, 4), zip_u16(record, 6),  zip_u16(record, 8),
            zip_u16(record, 10), zip_u32(record, 12), zip_u32(record, 16)};
}

EndFields read_zip64_fields(std::span<const std::byte> record) {
    return {zip_u32(record, 16), zip_u32(record, 20), zip_u64(record, 24),
            zip_u64(record, 32), zip_u64(record, 40), zip_u64(record, 48)};
}

// Each end-record field that holds a value (not its all-ones marker) must be
// the ZIP64 record's value.
bool end_fields_agree(const EndFields& end, const EndFields& wide) {
    auto agrees16 = [](uint64_t narrow, uint64_t value) { return narrow == 0xFFFF || narrow == value; };
    auto agrees32 = [](uint64_t narrow, uint64_t value) { return narrow == 0xFFFFFFFF || narrow == value; };
    return agrees16(end.this_part, wide.this_part) && agrees16(end.cd_part, wide.cd_part) &&
           agrees16(end.on_part, wide.on_part) && agrees16(end.total, wide.total) &&
           agrees32(end.cd_size, wide.cd_size) && agrees32(end.cd_offset, wide.cd_offset);
}

std::string shown(const std::filesystem::path& path) { return path.string(); }

}  // namespace

EngineError split_zip_damaged(std::string_view reason) {
    return damaged(format_error("the index of this split ZIP is damaged: {}. Nothing was modified", reason));
}

// The index given is the last part's number, counted from 0. With three parts present, 2 passes, 1
// means a part too many and 4 means that two are missing.
Status check_split_part_count(const VolumeList& volumes, uint64_t index) {
    uint64_t n = volumes.size();
    if (n == 0) return split_zip_damaged("the last part has no end record");
    if (index + 1 == n) return {};
    // The final part sorts last, so the surplus is among the numbered ones: the volume at this
    // index is the first of them that the archive does not count.
    if (index < n - 1) {
        return format_error(
            "{} does not belong to this split ZIP, whose index says it has {} {}. Move it away and "
            "try again. Nothing was modified",
            shown(volumes[index].path), index + 1, index == 0 ? "part" : "parts");
    }
    // The parts before the last are .z01 onwards, so the first one missing is
    // the numbered part that would follow the n - 1 present.
    const auto& first = volumes.front().path;
    auto missing = split_zip_part_name(first, n - 1);
    return format_error(
        "{} is missing: this split ZIP has {} parts. Put the missing parts next to {} and try again. "
        "Nothing was modified",
        shown(missing ? *missing : first), index + 1, shown(first));
}

Result<SplitZipIndex> read_zip_end_records(const ZipRangeReader& read_at, uint64_t lower,
                                           const VolumeList& volumes) {
    const uint64_t end = recorded_length(volumes);
    // The window never reaches below the lower bound, which the later reads respect too. An empty
    // range gives 0 and fails the size test next.
    const uint64_t window = end > lower ? std::min(zip_end_search_window, end - lower) : 0;
    if (window < zip_end_record_size) return split_zip_damaged("the last part has no end record");
    auto tail = VT_TRY(read_at(end - window, window));
    auto found = find_end_record(tail);
    if (!found) return split_zip_damaged("the last part has no end record");
    const size_t p = *found;
    const uint64_t end_pos = end - window + p;
    std::span<const std::byte> record(tail.data() + p, tail.size() - p);

    SplitZipIndex index;
    // The comment lies within the bytes read, as the search accepts a record only when its comment
    // fits.
    size_t comment_len = zip_u16(record, 20);
    index.comment.assign(record.begin() + zip_end_record_size,
                         record.begin() + zip_end_record_size + comment_len);
    EndFields fields = read_end_fields(record);
    // Checked early when the plain field holds a real number, so a missing part is reported as
    // such and not as a position outside the set further down.
    if (fields.this_part != 0xFFFF) VT_TRY(check_split_part_count(volumes, fields.this_part));

    // Where the central directory has to end: at the end record, or at the ZIP64 record once one
    // is found.
    uint64_t records_begin = end_pos;
    // A locator counts only when it stands directly before the end record; the first test keeps
    // the subtraction from wrapping.
    if (p >= zip64_locator_size && zip_u32(tail, p - zip64_locator_size) == zip64_locator_signature) {
        std::span<const std::byte> locator(tail.data() + p - zip64_locator_size, zip64_locator_size);
        const uint64_t locator_pos = end_pos - zip64_locator_size;
        auto z = position_in_part(volumes, zip_u32(locator, 4), zip_u64(locator, 8));
        if (!z) return split_zip_damaged("the ZIP64 end record is outside the set");
        // The fixed 56 bytes must fit between the lower bound and the locator, and the sum is
        // guarded against overflow before it is formed.
        if (*z < lower || *z > std::numeric_limits<uint64_t>::max() - zip64_end_record_size ||
            *z + zip64_end_record_size > locator_pos)
            return split_zip_damaged("the ZIP64 end record overlaps its locator");
        auto wide = VT_TRY(read_at(*z, zip64_end_record_size));
        // The stored size counts what follows the first 12 bytes. A record with 44 here is 56
        // bytes long; a larger one with extra data passes too, as long as it ends exactly at the
        // locator.
        uint64_t rest = zip_u64(wide, 4);
        if (zip_u32(wide, 0) != zip64_end_record_signature ||
            rest > std::numeric_limits<uint64_t>::max() - 12 - *z || *z + 12 + rest != locator_pos)
            return split_zip_damaged("there is no ZIP64 end record where its locator points");
        EndFields wide_fields = read_zip64_fields(wide);
        if (!end_fields_agree(fields, wide_fields))
            return split_zip_damaged("the end record and the ZIP64 end record disagree");
        uint32_t locator_parts = zip_u32(locator, 16);
        // A locator count of 0 or 1 is let through whatever the set's size; from 2 upwards it must
        // match.
        if (locator_parts >= 2 && locator_parts != wide_fields.this_part + 1)
            return split_zip_damaged("the ZIP64 locator counts another number of parts");
        fields = wide_fields;
        index.zip64 = true;
        records_begin = *z;
    }

    // Repeated because the number may have been a marker until now, or have come from the ZIP64
    // record.
    VT_TRY(check_split_part_count(volumes, fields.this_part));
    if (fields.on_part > fields.total)
        return split_zip_damaged("the last part holds more entries than the whole archive");
    auto cd_start = position_in_part(volumes, fields.cd_part, fields.cd_offset);
    if (!cd_start) return split_zip_damaged("the central directory is outside the set");
    // A directory at 1000 with 200 bytes needs the records to begin at 1200. A gap or an overlap
    // means that the offsets do not belong to these parts.
    if (*cd_start < lower || fields.cd_size > std::numeric_limits<uint64_t>::max() - *cd_start ||
        *cd_start + fields.cd_size != records_begin)
        return split_zip_damaged("the central directory does not end where the end records begin");
    // Must come before the read below, which brings the whole directory into memory.
    if (fields.cd_size > max_split_index_size)
        return unsupported(error_msg_static(
            "the index of this split ZIP is larger than Vantrel keeps in memory. Nothing was modified"));
    index.cd_start = *cd_start;
    index.central_directory = VT_TRY(read_at(*cd_start, fields.cd_size));

    std::span<const std::byte> cd(index.central_directory);
    size_t at = 0;
    // Every accepted record is at least 46 bytes long, so the loop moves on and ends only when the
    // records fill the directory exactly.
    while (at < cd.size()) {
        auto left = cd.subspan(at);
        if (left.size() < zip_central_record_size || zip_u32(left, 0) != zip_central_record_signature)
            return split_zip_damaged("a record is not where the previous one ends");
        size_t length = zip_central_record_size + size_t{zip_u16(left, 28)} + zip_u16(left, 30) +
                        zip_u16(left, 32);
        if (length > left.size()) return split_zip_damaged("a record runs past the central directory");
        auto rec = left.first(length);
        if (zip_u16(rec, 8) & 0x2000)
            return unsupported(error_msg_static(
                "this split ZIP's central directory is encrypted, which Vantrel does not read. Nothing "
                "was modified"));
        // The strict form is needed: a part number left at its marker would make the position
        // below meaningless.
        auto wide = parse_zip64_extra(rec);
        if (!wide) return split_zip_damaged("a record's ZIP64 field is missing");
        auto local = position_in_part(volumes, wide->part, wide->local_header_offset);
        if (!local) return split_zip_damaged("an entry is recorded past the end of its part");
        // Keeps the local header's absolute position with the record's start and end inside the
        // directory bytes, from which the record can be cut again later.
        index.records.push_back({*local, at, at + length});
        at += length;
    }
    // Compared last, when the walk has counted the records; the total is the ZIP64 one if there
    // was such a record.
    if (index.records.size() != fields.total)
        return split_zip_damaged("the central directory holds another number of entries than the end record says");
    return index;
}

ZipRangeReader volume_range_reader(VolumeReader& reader) {
    // Holds the reader by reference, so the reader must outlive the returned function.
    return [&reader](uint64_t position, uint64_t length) { return read_zip_bytes_at(reader, position, length); };
}

ZipRangeReader saved_tail_range_reader(const SavedTail& tail) {
    // The tail is held by reference and must outlive the function. The block is shared, so it
    // persists between calls and copies of the lambda use the same one.
    return [&tail, block = std::make_shared<TailBlock>()](uint64_t position,
                                                          uint64_t length) -> Result<std::vector<std::byte>> {
        uint64_t size = tail.size();
        // Each test makes the next subtraction valid. For a tail of 50 bytes starting at 1000,
        // position 1040 with length 10 is served and length 11 is refused.
        if (position < tail.start || position - tail.start > size || length > size - (position - tail.start))
            return split_zip_damaged("the saved index does not hold it");
        std::vector<std::byte> bytes(static_cast<size_t>(length));
        VT_TRY(read_saved_tail(tail, position, bytes, *block));
        return bytes;
    };
}

}  // namespace vantrel
