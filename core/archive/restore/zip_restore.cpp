// A ZIP made whole again: the central directory records of the entries that
// start before the boundary, copied unchanged, and new end records.
#include "core/archive/restore/restore_writer.h"
#include "core/archive/zip/end_records.h"
#include "core/archive/zip/split_zip_index.h"
#include "core/archive/zip/zip_bytes.h"

#include <fmt/format.h>

namespace vantrel {
namespace {

EngineError saved_index_damaged() {
    return error_msg_static("the saved ZIP index is damaged. Run extract to complete the extraction");
}

std::span<const std::byte> tail_bytes(const SavedTail& tail) { return {tail.bytes.data(), tail.bytes.size()}; }

// The directory as the end records describe it, within the saved bytes.
struct DirectoryPlace {
    uint64_t begin = 0;   // first record, in the saved bytes
    uint64_t end = 0;     // just past the last record, in the saved bytes
    uint64_t prefix = 0;  // bytes before the ZIP proper (a self-extractor stub)
    bool zip64 = false;
    size_t end_record = 0;
};

// The ZIP64 end record that ends exactly at the locator at `locator`.
std::optional<size_t> find_zip64_end_record(std::span<const std::byte> bytes, size_t locator) {
    if (locator < zip64_end_record_size) return std::nullopt;
    for (size_t z = locator - zip64_end_record_size + 1; z-- > 0;)
        if (zip_u32(bytes, z) == zip64_end_record_signature && zip_u64(bytes, z + 4) == locator - z - 12) return z;
    return std::nullopt;
}

Result<DirectoryPlace> locate_directory(const SavedTail& tail) {
    const auto bytes = tail_bytes(tail);
    auto found = find_end_record(bytes);
    if (!found) return saved_index_damaged();
    DirectoryPlace place;
    place.end_record = *found;
    const size_t p = *found;
    uint64_t size = 0;
    uint64_t recorded_offset = 0;
    if (p >= zip64_locator_size && zip_u32(bytes, p - zip64_locator_size) == zip64_locator_signature) {
        auto z = find_zip64_end_record(bytes, p - zip64_locator_size);
        if (!z) return saved_index_damaged();
        size = zip_u64(bytes, *z + 40);
        recorded_offset = zip_u64(bytes, *z + 48);
        place.end = *z;
        place.zip64 = true;
    } else {
        size = zip_u32(bytes, p + 12);
        recorded_offset = zip_u32(bytes, p + 16);
        place.end = p;
    }
    if (size > place.end) return saved_index_damaged();
    place.begin = place.end - size;
    const uint64_t position = tail.start + place.begin;
    if (recorded_offset > position) return saved_index_damaged();
    place.prefix = position - recorded_offset;
    return place;
}

}  // namespace

Result<RestoreTail> restore_zip_tail(const SavedTail& tail, uint64_t boundary) {
    const DirectoryPlace place = VT_TRY(locate_directory(tail));
    const auto bytes = tail_bytes(tail);
    RestoreTail result;
    uint64_t kept = 0;
    for (uint64_t at = place.begin; at < place.end;) {
        if (place.end - at < zip_central_record_size || zip_u32(bytes, at) != zip_central_record_signature)
            return saved_index_damaged();
        const uint64_t length = zip_central_record_size + uint64_t{zip_u16(bytes, at + 28)} +
                                zip_u16(bytes, at + 30) + zip_u16(bytes, at + 32);
        if (length > place.end - at) return saved_index_damaged();
        const auto record = bytes.subspan(at, length);
        auto fields = parse_zip64_sizes(record);
        if (!fields) return saved_index_damaged();
        if (place.prefix + fields->local_header_offset < boundary) {
            result.tail.insert(result.tail.end(), record.begin(), record.end());
            ++kept;
        }
        at += length;
    }
    if (boundary < place.prefix) return saved_index_damaged();
    const size_t comment_at = place.end_record + zip_end_record_size;
    const auto comment = bytes.subspan(comment_at, zip_u16(bytes, place.end_record + 20));
    const uint64_t directory_size = result.tail.size();
    write_zip_end_records(result.tail, place.zip64, 0, kept, directory_size, boundary - place.prefix, comment);
    return result;
}

Result<RestoreTail> restore_split_zip_tail(const VolumeList& volumes, const SavedTail& tail, uint64_t boundary) {
    auto index = read_zip_end_records(saved_tail_range_reader(tail), tail.start, volumes);
    if (!index) return format_error("{}. The saved index is damaged; run extract to complete the extraction",
                                    index.error().full_text());
    RestoreTail result;
    uint64_t kept = 0;
    for (const CentralRecordSpan& record : index->records) {
        if (record.local_header >= boundary) continue;
        result.tail.insert(result.tail.end(), index->central_directory.begin() + static_cast<ptrdiff_t>(record.start),
                           index->central_directory.begin() + static_cast<ptrdiff_t>(record.end));
        ++kept;
    }
    size_t holding = 0;  // volumes whose start lies before the boundary
    while (holding < volumes.size() && volumes[holding].start < boundary) ++holding;
    if (holding == 0) return error_msg_static("nothing is left of this split ZIP to restore");
    uint64_t part = 0;
    uint64_t offset = 0;
    if (holding == volumes.size()) {
        part = volumes.size() - 1;
        offset = boundary - volumes.back().start;
    } else {
        part = holding;
        result.new_part = true;
    }
    if (part > 0xFFFFFFFF) return error_msg_static("this split ZIP has too many parts");
    const uint64_t directory_size = result.tail.size();
    write_zip_end_records(result.tail, index->zip64, static_cast<uint32_t>(part), kept, directory_size, offset,
                          index->comment);
    return result;
}

}  // namespace vantrel
