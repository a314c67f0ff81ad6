// A ZIP made whole again: the symbolic links that join it as new stored
// entries at the boundary, the central directory records of the entries that
// start before the boundary, copied unchanged, the new entries' records, and
// new end records.
#include "core/archive/restore/restore_writer.h"
#include "core/archive/zip/end_records.h"
#include "core/archive/zip/split_zip_index.h"
#include "core/archive/zip/zip_bytes.h"

#include <fmt/format.h>
#include <zlib.h>

namespace vantrel {
namespace {

EngineError saved_index_damaged() {
    return error_msg_static("the saved ZIP index is damaged. Run extract to complete the extraction");
}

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

// `bytes` are the saved tail's, which starts at `tail_start`.
Result<DirectoryPlace> locate_directory(std::span<const std::byte> bytes, uint64_t tail_start) {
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
    const uint64_t position = tail_start + place.begin;
    if (recorded_offset > position) return saved_index_damaged();
    place.prefix = position - recorded_offset;
    return place;
}

// The joining symbolic links: their local entries, written from `base` within
// `part` (the data is the target, stored), and their central records, made
// by a Unix host with the link's mode, names flagged UTF-8 as the journal holds them.
struct JoiningEntries {
    std::vector<std::byte> local;
    std::vector<std::byte> central;
    uint64_t count = 0;
};

constexpr uint16_t utf8_names_flag = 0x0800;
constexpr uint16_t made_by_unix = (3 << 8) | 30;
constexpr uint16_t dos_date_1980 = 0x21;  // 1980-01-01, the first DOS date; the journal keeps no time

void put_chars(std::vector<std::byte>& out, std::string_view text) {
    const auto* bytes = reinterpret_cast<const std::byte*>(text.data());
    out.insert(out.end(), bytes, bytes + text.size());
}

Result<JoiningEntries> joining_symlinks(const std::vector<PendingLink>& links, uint32_t part, uint64_t base) {
    VT_TRY(check_only_symbolic_links(links, "ZIP"));
    JoiningEntries out;
    for (const PendingLink& link : links) {
        if (link.path.empty() || link.path.size() > 0xFFFF)
            return format_error("the link '{}' cannot be named in a ZIP archive", link.path);
        const uint64_t offset = base + out.local.size();
        const auto size = static_cast<uint32_t>(link.target.size());
        const auto crc = static_cast<uint32_t>(
            crc32(0, reinterpret_cast<const Bytef*>(link.target.data()), static_cast<uInt>(link.target.size())));
        auto put_common = [&](std::vector<std::byte>& to, uint16_t needed) {
            put_zip_u16(to, needed);
            put_zip_u16(to, utf8_names_flag);
            put_zip_u16(to, 0);  // stored
            put_zip_u16(to, 0);
            put_zip_u16(to, dos_date_1980);
            put_zip_u32(to, crc);
            put_zip_u32(to, size);
            put_zip_u32(to, size);
            put_zip_u16(to, static_cast<uint16_t>(link.path.size()));
        };
        put_zip_u32(out.local, zip_local_header_signature);
        put_common(out.local, 10);
        put_zip_u16(out.local, 0);
        put_chars(out.local, link.path);
        put_chars(out.local, link.target);

        // Wide offsets and part numbers go into a ZIP64 block.
        std::vector<std::byte> zip64;
        if (offset >= 0xFFFFFFFF) put_zip_u64(zip64, offset);
        if (part >= 0xFFFF) put_zip_u32(zip64, part);
        std::vector<std::byte> extra;
        if (!zip64.empty()) {
            put_zip_u16(extra, zip64_extra_id);
            put_zip_u16(extra, static_cast<uint16_t>(zip64.size()));
            extra.insert(extra.end(), zip64.begin(), zip64.end());
        }
        put_zip_u32(out.central, zip_central_record_signature);
        put_zip_u16(out.central, made_by_unix);
        put_common(out.central, zip64.empty() ? 10 : 45);
        put_zip_u16(out.central, static_cast<uint16_t>(extra.size()));
        put_zip_u16(out.central, 0);  // comment
        put_zip_u16(out.central, static_cast<uint16_t>(std::min<uint32_t>(part, 0xFFFF)));
        put_zip_u16(out.central, 0);  // internal attributes
        put_zip_u32(out.central, pending_symlink_mode << 16);
        put_zip_u32(out.central, static_cast<uint32_t>(std::min<uint64_t>(offset, 0xFFFFFFFF)));
        put_chars(out.central, link.path);
        out.central.insert(out.central.end(), extra.begin(), extra.end());
        ++out.count;
    }
    return out;
}

}  // namespace

Result<RestoreTail> restore_zip_tail(const SavedTail& tail, uint64_t boundary, const std::vector<PendingLink>& links) {
    // The restored directory is made in memory, and most of it is the saved one.
    const std::vector<std::byte> saved = VT_TRY(saved_tail_bytes(tail));
    const auto bytes = std::span<const std::byte>(saved);
    const DirectoryPlace place = VT_TRY(locate_directory(bytes, tail.start));
    if (boundary < place.prefix) return saved_index_damaged();
    const JoiningEntries joining = VT_TRY(joining_symlinks(links, 0, boundary - place.prefix));
    RestoreTail result;
    result.tail = joining.local;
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
    result.tail.insert(result.tail.end(), joining.central.begin(), joining.central.end());
    const size_t comment_at = place.end_record + zip_end_record_size;
    const auto comment = bytes.subspan(comment_at, zip_u16(bytes, place.end_record + 20));
    const uint64_t directory_size = result.tail.size() - joining.local.size();
    write_zip_end_records(result.tail, place.zip64, 0, kept + joining.count, directory_size,
                          boundary - place.prefix + joining.local.size(), comment);
    return result;
}

Result<RestoreTail> restore_split_zip_tail(const VolumeList& volumes, const SavedTail& tail, uint64_t boundary,
                                           const std::vector<PendingLink>& links) {
    auto index = read_zip_end_records(saved_tail_range_reader(tail), tail.start, volumes);
    if (!index) return format_error("{}. The saved index is damaged; run extract to complete the extraction",
                                    index.error().full_text());
    std::vector<std::byte> directory;
    uint64_t kept = 0;
    for (const CentralRecordSpan& record : index->records) {
        if (record.local_header >= boundary) continue;
        directory.insert(directory.end(), index->central_directory.begin() + static_cast<ptrdiff_t>(record.start),
                         index->central_directory.begin() + static_cast<ptrdiff_t>(record.end));
        ++kept;
    }
    RestoreTail result;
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
    const JoiningEntries joining = VT_TRY(joining_symlinks(links, static_cast<uint32_t>(part), offset));
    result.tail = joining.local;
    result.tail.insert(result.tail.end(), directory.begin(), directory.end());
    result.tail.insert(result.tail.end(), joining.central.begin(), joining.central.end());
    write_zip_end_records(result.tail, index->zip64, static_cast<uint32_t>(part), kept + joining.count,
                          directory.size() + joining.central.size(), offset + joining.local.size(), index->comment);
    return result;
}

}  // namespace vantrel
