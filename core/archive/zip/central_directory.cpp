/*
 * Turns an opened archive's entries into byte ranges, sorts them and refuses any that overlap or
 * reach into the central directory, then looks for repeated names and finally rereads the
 * directory's records from disk. The first failing check ends the run, and only a full pass
 * returns where the entries' data ends. Split archives take another path: each central record kept
 * in the index is compared with the local header found at its computed position.
 */
#include "core/archive/zip/central_directory.h"

#include "core/archive/zip/cp437.h"
#include "core/archive/zip/end_records.h"
#include "core/archive/zip/zip_bytes.h"
#include "core/archive/zip/zip_read.h"
#include "core/engine/key_table.h"
#include "core/shown_text.h"

#include <algorithm>
#include <array>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace vantrel {
namespace {

constexpr uint64_t u64_max = std::numeric_limits<uint64_t>::max();
constexpr std::string_view cd_context = "reading the ZIP central directory";

// Local header position and end of data of every entry.
Result<std::vector<std::pair<uint64_t, uint64_t>>> entry_ranges(ZipArchive& archive) {
    std::vector<std::pair<uint64_t, uint64_t>> ranges;
    // Each range runs from the local header to the end of the compressed data, so the header, name
    // and extra field count as the entry's own bytes.
    ranges.reserve(archive.size());
    archive.index()->read_data_starts(archive.source());
    for (size_t i = 0; i < archive.size(); ++i) {
        uint64_t start = VT_TRY(archive.data_start(i));
        const ZipEntryRecord& record = archive.index()->record(i);
        // Tested by subtraction before the sum below is formed; a wrapped sum would give a small
        // end and hide an overlap.
        if (record.compressed_size > u64_max - start)
            return invalid_zip_archive("an entry's data runs past any position");
        ranges.emplace_back(record.header_start, start + record.compressed_size);
    }
    return ranges;
}

// Names must be unique as read: equal stored bytes can decode apart (a Unix
// host keeps bytes, a DOS host's read as CP437), as the planner sees them.
Status check_unique_names(const ZipArchive& archive) {
    KeyTable names;
    for (size_t i = 0; i < archive.size(); ++i) {
        const std::string_view name = archive.entry(i).name;
        // The insertion fails when the name is already a key, so the second entry of a pair is the
        // one that stops the check.
        if (!names.try_emplace(name, 0).second)
            return format_error("'{}' appears more than once in the archive; extraction refused", shown_text(name));
    }
    return {};
}

// Walks the records on disk, apart from the reader's table: every record
// must lie on this one file.
Status walk_records(VolumeReader& reader, uint64_t cd_start) {
    ZipStreamReader stream(reader, cd_start);
    std::vector<std::byte> record;
    for (;;) {
        // The previous round grew the buffer by its name and extra field, so it goes back to the
        // fixed part first.
        record.resize(zip_central_record_size);
        auto got = stream.read(record);
        if (!got) return std::move(got).error().add_context(std::string(cd_context));
        // A short read or another signature ends the walk without an error, as the directory has
        // no terminator of its own and other records follow it.
        if (*got < record.size() || zip_u32(record, 0) != zip_central_record_signature) return {};

        size_t name_len = zip_u16(record, 28);
        size_t extra_len = zip_u16(record, 30);
        record.resize(zip_central_record_size + name_len + extra_len);
        // Taken after the resize, which may move the buffer and would leave an earlier span
        // dangling.
        auto variable = std::span(record).subspan(zip_central_record_size);
        auto more = stream.read(variable);
        if (!more) return std::move(more).error().add_context(std::string(cd_context));
        if (*more < variable.size())
            return error_msg_static("unexpected end of the archive data").add_context(std::string(cd_context));
        // The record's comment is passed over unread, which puts the stream on the next record's
        // signature.
        VT_TRY(stream.skip(zip_u16(record, 32)));

        const std::string_view name = zip_chars(variable.first(name_len));

        uint32_t part = zip_u16(record, 34);
        // 0xFFFF is the marker for a part number kept in the ZIP64 block. When that block cannot
        // be read the marker stays, and being non-zero it is refused below.
        if (part == 0xFFFF) {
            auto wide = parse_zip64_extra(record);
            if (wide) part = wide->part;
        }
        // Stored part numbers count from 0 and the message counts from 1, so a stored 2 is shown
        // as part 3.
        if (part != 0)
            return format_error(
                "'{}' is recorded on part {} of a split ZIP, but this archive is one file. Put every "
                "part of the split ZIP next to it and open its .z01 part. Nothing was modified",
                shown_text(name), uint64_t{part} + 1);
    }
}

// One entry of a split ZIP checked against its central record: the local
// header is there, agrees on method, encryption and name, and carries the
// same CRC-32 (in its data descriptor when it defers it).
Result<bool> local_header_matches(VolumeReader& reader, std::span<const std::byte> central,
                                  uint64_t local_header) {
    size_t name_len = zip_u16(central, 28);
    std::vector<std::byte> local(zip_local_header_size + name_len);
    VT_TRY(reader.seek(SeekFrom::start(local_header)));
    auto got = read_zip_fully(reader, local);
    // A header that cannot be read in full is a mismatch, not an error of its own; only a failed
    // seek leaves as an error.
    if (!got || *got < local.size()) return false;
    if (zip_u32(local, 0) != zip_local_header_signature) return false;
    if (zip_u16(local, 8) != zip_u16(central, 10)) return false;
    uint16_t local_flags = zip_u16(local, 6);
    // Bit 0 marks encryption. The other flag bits are not compared.
    if ((local_flags & 1) != (zip_u16(central, 8) & 1)) return false;
    auto local_name = std::span<const std::byte>(local).subspan(zip_local_header_size);
    if (!std::equal(local_name.begin(), local_name.end(), central.begin() + zip_central_record_size))
        return false;

    uint32_t central_crc = zip_u32(central, 16);
    // Without bit 3 the local header holds the CRC-32 itself; with it, the value stands in the
    // descriptor after the data.
    if (!(local_flags & 0x0008)) return zip_u32(local, 14) == central_crc;

    uint64_t compressed = zip_u32(central, 20);
    bool wide = zip_u32(central, 20) == 0xFFFFFFFF || zip_u32(central, 24) == 0xFFFFFFFF ||
                zip_u32(central, 42) == 0xFFFFFFFF || zip_u16(central, 34) == 0xFFFF;
    // One marked field is enough to read the block; fields that are not marked come back with
    // their plain values, so the compressed size is right either way.
    if (wide) {
        auto fields = parse_zip64_extra(central);
        if (!fields) return false;
        compressed = fields->compressed_size;
    }
    // The extra field's length comes from the local header, as it may differ from the central one.
    // A 5-byte name and 28 extra bytes put the data 30 + 5 + 28 = 63 bytes after the header's
    // start.
    uint64_t offset = zip_local_header_size + uint64_t{name_len} + zip_u16(local, 28);
    // The second subtraction cannot wrap, because the first test has already bounded the offset.
    if (offset > u64_max - local_header || compressed > u64_max - local_header - offset) return false;
    std::array<std::byte, 8> descriptor;
    VT_TRY(reader.seek(SeekFrom::start(local_header + offset + compressed)));
    auto read = read_zip_fully(reader, descriptor);
    if (!read || *read < descriptor.size()) return false;
    // The descriptor's signature is optional: the CRC-32 is at byte 4 behind one and at byte 0
    // without, and eight bytes cover both forms.
    bool signed_descriptor = zip_u32(descriptor, 0) == zip_data_descriptor_signature;
    return zip_u32(descriptor, signed_descriptor ? 4 : 0) == central_crc;
}

}  // namespace

Result<uint64_t> read_zip_central_directory(ZipArchive& archive, VolumeReader reader) {
    auto ranges = VT_TRY(entry_ranges(archive));
    // Ordered by header position, so comparing neighbours is enough. With (0, 100), (100, 250) and
    // (240, 300), the third starts before 250 and is refused; two entries sharing one header are
    // caught the same way.
    std::sort(ranges.begin(), ranges.end());
    const uint64_t cd_start = archive.central_directory_start();
    for (size_t i = 0; i < ranges.size(); ++i) {
        bool into_directory = ranges[i].second > cd_start;
        bool overlaps_previous = i > 0 && ranges[i].first < ranges[i - 1].second;
        if (into_directory || overlaps_previous)
            return error_msg_static("entries in this archive overlap, which in-place extraction cannot handle safely");
    }
    VT_TRY(check_unique_names(archive));
    VT_TRY(walk_records(reader, cd_start));
    return zip_entries_data_end(archive);
}

Result<uint64_t> zip_entries_data_end(ZipArchive& archive) {
    uint64_t data_end = 0;
    for (const auto& range : VT_TRY(entry_ranges(archive))) data_end = std::max(data_end, range.second);
    return data_end;
}

Status check_split_local_headers(const VolumeSet& volumes, const SplitZipIndex& index) {
    VolumeReader reader = open_volume_reader(volumes);
    std::span<const std::byte> cd(index.central_directory);
    for (const auto& span : index.records) {
        auto central = cd.subspan(span.start, span.end - span.start);
        // A mismatch becomes the damage error below, which names the entry, while a failed seek is
        // passed on as it is.
        if (VT_TRY(local_header_matches(reader, central, span.local_header))) continue;
        size_t name_len = zip_u16(central, 28);
        return damaged(format_error(
            "'{}' is not where the index of this split ZIP says, or differs from it, so a part is "
            "damaged, in the wrong place or from another copy of the archive. Nothing was modified",
            shown_text(zip_chars(central.subspan(zip_central_record_size, name_len)))));
    }
    return {};
}

}  // namespace vantrel
