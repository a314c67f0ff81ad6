#include "core/archive/zip/zip_plan.h"

#include "core/archive/zip/central_directory.h"
#include "core/archive/zip/end_records.h"
#include "core/archive/zip/zip_entry_reader.h"
#include "core/archive/zip/zip_archive.h"
#include "core/archive/zip/zip_bytes.h"
#include "core/archive/zip/zip_plan_entries.h"
#include "core/archive/zip/zip_read.h"

#include <algorithm>
#include <array>
#include <limits>

namespace vantrel {
namespace {

constexpr uint32_t split_archive_marker = 0x30304B50;  // "PK00", a split set that fits one part
constexpr uint64_t u64_max = std::numeric_limits<uint64_t>::max();

std::string shown(const std::filesystem::path& path) { return path.string(); }

// The ZIP64 end record that ends exactly at the locator at `locator` in
// `bytes` (read from `bytes_start` on): first among the bytes themselves,
// then at the absolute position the locator records.
std::optional<std::vector<std::byte>> zip64_record_before(VolumeReader& reader, std::span<const std::byte> bytes,
                                                          size_t locator, uint64_t bytes_start) {
    if (locator >= zip64_end_record_size) {
        for (size_t q = locator - zip64_end_record_size + 1; q-- > 0;) {
            if (zip_u32(bytes, q) == zip64_end_record_signature && zip_u64(bytes, q + 4) == locator - q - 12)
                return std::vector<std::byte>(bytes.begin() + static_cast<ptrdiff_t>(q),
                                              bytes.begin() + static_cast<ptrdiff_t>(q + zip64_end_record_size));
        }
    }
    const uint64_t locator_pos = bytes_start + locator;
    const uint64_t recorded = zip_u64(bytes, locator + 8);
    if (recorded > locator_pos || locator_pos - recorded < zip64_end_record_size) return std::nullopt;
    auto record = read_zip64_record_at(reader, recorded);
    if (!record || zip_u32(*record, 0) != zip64_end_record_signature) return std::nullopt;
    uint64_t rest = zip_u64(*record, 4);
    if (rest > u64_max - 12 - recorded || recorded + 12 + rest != locator_pos) return std::nullopt;
    return record;
}

// A lone .zip whose end records say it is the last part of a split set: the
// entries it indexes lie in parts that are not there.
Status refuse_last_split_part(const VolumeSet& volumes) {
    VolumeReader reader = open_volume_reader(volumes);
    const uint64_t end = recorded_length(volumes.list());
    const uint64_t window = std::min(end, zip_end_search_window);
    auto bytes = VT_TRY(read_zip_bytes_at(reader, end - window, window));
    auto found = find_end_record(bytes);
    if (!found) return {};
    const size_t p = *found;
    uint32_t this_part = zip_u16(bytes, p + 4);
    uint32_t cd_part = zip_u16(bytes, p + 6);
    bool counts_parts = false;
    if (p >= zip64_locator_size && zip_u32(bytes, p - zip64_locator_size) == zip64_locator_signature) {
        const size_t locator = p - zip64_locator_size;
        counts_parts = zip_u32(bytes, locator + 16) >= 2;
        if (this_part == 0xFFFF || cd_part == 0xFFFF) {
            if (auto record = zip64_record_before(reader, bytes, locator, end - window)) {
                if (this_part == 0xFFFF) this_part = zip_u32(*record, 16);
                if (cd_part == 0xFFFF) cd_part = zip_u32(*record, 20);
            }
        }
    }
    if (this_part == 0 && cd_part == 0 && !counts_parts) return {};
    const std::filesystem::path& first = first_volume_path(volumes);
    std::filesystem::path first_part = first;
    first_part.replace_extension("z01");
    return format_error(
        "{} is the last part of a split ZIP: its index points into the other parts, such as {}, which are not next "
        "to it. Put every part in the same folder and open it again. Nothing was modified",
        shown(first), shown(first_part));
}

// The extra field of a rebuilt record: the new ZIP64 block, then every other
// block of the old field whole; a remainder that is not a whole block is
// copied as it is.
std::vector<std::byte> rebuilt_extra(std::span<const std::byte> zip64, std::span<const std::byte> old_extra) {
    std::vector<std::byte> extra;
    if (!zip64.empty()) {
        put_zip_u16(extra, zip64_extra_id);
        put_zip_u16(extra, static_cast<uint16_t>(zip64.size()));
        extra.insert(extra.end(), zip64.begin(), zip64.end());
    }
    while (!old_extra.empty()) {
        if (old_extra.size() < 4 || zip_u16(old_extra, 2) > old_extra.size() - 4) {
            extra.insert(extra.end(), old_extra.begin(), old_extra.end());
            break;
        }
        size_t block = 4 + size_t{zip_u16(old_extra, 2)};
        if (zip_u16(old_extra, 0) != zip64_extra_id)
            extra.insert(extra.end(), old_extra.begin(), old_extra.begin() + static_cast<ptrdiff_t>(block));
        old_extra = old_extra.subspan(block);
    }
    return extra;
}

// The reader must see exactly the entries the set's own index gives.
Status check_reader_agrees(const ZipArchive& archive, const SplitZipIndex& index) {
    bool same = archive.size() == index.records.size() && archive.central_directory_start() == index.cd_start;
    for (size_t i = 0; same && i < archive.size(); ++i)
        same = archive.index()->record(i).header_start == index.records[i].local_header;
    if (!same) return split_zip_damaged("the zip library reads it differently");
    return {};
}

// A method or encryption we cannot decode is refused before anything is
// modified, never halfway through a run. Only a fresh plan checks: on a resume
// the local headers of extracted entries may already be released.
Status refuse_undecodable_entries(const ZipArchive& archive, VolumeReader reader) {
    return check_zip_entries_decodable(*archive.index(), reader);
}

}  // namespace

std::optional<std::vector<std::byte>> read_zip64_record_at(VolumeReader& reader, uint64_t position) {
    auto bytes = read_zip_bytes_at(reader, position, zip64_end_record_size);
    if (!bytes) return std::nullopt;
    return std::move(*bytes);
}

Result<std::vector<std::byte>> rebuild_split_central_directory(const SplitZipIndex& index) {
    std::vector<std::byte> out;
    out.reserve(index.central_directory.size() + 1024);
    std::span<const std::byte> cd(index.central_directory);
    for (const CentralRecordSpan& span : index.records) {
        auto record = cd.subspan(span.start, span.end - span.start);
        auto wide = parse_zip64_extra(record);
        if (!wide) return split_zip_damaged("a record's ZIP64 field is missing");

        std::array<std::byte, zip_central_record_size> fixed;
        std::copy_n(record.begin(), fixed.size(), fixed.begin());
        set_zip_u16(fixed, 34, 0);
        std::vector<std::byte> zip64;
        auto place = [&](size_t at, uint64_t value) {
            if (value > 0xFFFFFFFE) {
                put_zip_u64(zip64, value);
                set_zip_u32(fixed, at, 0xFFFFFFFF);
            } else {
                set_zip_u32(fixed, at, static_cast<uint32_t>(value));
            }
        };
        // The order of the values in a ZIP64 block.
        place(24, wide->uncompressed_size);
        place(20, wide->compressed_size);
        place(42, span.local_header);

        size_t name_len = zip_u16(record, 28);
        size_t extra_len = zip_u16(record, 30);
        auto name = record.subspan(zip_central_record_size, name_len);
        auto extra = rebuilt_extra(zip64, record.subspan(zip_central_record_size + name_len, extra_len));
        if (extra.size() > 0xFFFF) return split_zip_damaged("a record's extra fields are too long");
        set_zip_u16(fixed, 30, static_cast<uint16_t>(extra.size()));
        auto comment = record.subspan(zip_central_record_size + name_len + extra_len);

        out.insert(out.end(), fixed.begin(), fixed.end());
        out.insert(out.end(), name.begin(), name.end());
        out.insert(out.end(), extra.begin(), extra.end());
        out.insert(out.end(), comment.begin(), comment.end());
    }
    const uint64_t cd_size = out.size();
    write_zip_end_records(out, false, 0, index.records.size(), cd_size, index.cd_start, {});
    return out;
}

Result<OpenedArchive> plan_zip(std::shared_ptr<const VolumeSet> volumes, std::shared_ptr<const SavedTail> saved_tail,
                               const std::optional<std::string>& password, ZipNameRule names) {
    if (!saved_tail) VT_TRY(refuse_last_split_part(*volumes));

    auto archive = ZipArchive::open(open_volume_reader(*volumes, saved_tail), ZipOpenMode::Checking, names);
    if (!archive) {
        // Only the lenient mode's refusal is shown: it is the one that tried everything.
        archive = ZipArchive::open(open_volume_reader(*volumes, saved_tail), ZipOpenMode::Lenient, names);
        if (!archive) return std::move(archive).error().add_context("this is not a ZIP archive Vantrel can read");
    }
    // A resumed layout passed the checks when the extraction began, and the
    // bytes they read may be released since.
    uint64_t tail_start =
        saved_tail ? saved_tail->start : VT_TRY(read_zip_central_directory(*archive, open_volume_reader(*volumes)));
    if (!saved_tail) VT_TRY(refuse_undecodable_entries(*archive, open_volume_reader(*volumes)));
    return plan_zip_entries("zip", std::move(volumes), std::move(*archive), tail_start, password);
}

Result<OpenedArchive> plan_split_zip(std::shared_ptr<const VolumeSet> volumes,
                                     std::shared_ptr<const SavedTail> saved_tail,
                                     const std::optional<std::string>& password, ZipNameRule names) {
    const VolumeList& list = volumes->list();
    for (const Volume& volume : list)
        if (volume.size == 0)
            return damaged(format_error("{} is empty, so this split ZIP is damaged or incomplete. Nothing was modified",
                                        shown(volume.path)));

    SplitZipIndex index;
    if (!saved_tail) {
        VolumeReader reader = open_volume_reader(*volumes);
        auto head = VT_TRY(read_zip_bytes_at(reader, 0, 4));
        uint32_t signature = zip_u32(head, 0);
        if (signature != zip_local_header_signature && signature != split_archive_marker &&
            signature != zip_data_descriptor_signature)
            return damaged(format_error("{} does not start like the first part of a split ZIP. Nothing was modified",
                                        shown(list.front().path)));
        index = VT_TRY(read_zip_end_records(volume_range_reader(reader), 0, list));
    } else {
        index = VT_TRY(read_zip_end_records(saved_tail_range_reader(*saved_tail), saved_tail->start, list));
    }

    // The rebuilt index takes the place of the set's own from its directory's
    // start on; on a resume the saved bytes before that start stay in front.
    auto rebuilt = std::make_shared<SavedTail>();
    std::vector<std::byte> rebuilt_index = VT_TRY(rebuild_split_central_directory(index));
    if (!saved_tail) {
        rebuilt->start = index.cd_start;
        rebuilt->bytes = std::move(rebuilt_index);
    } else {
        if (index.cd_start < saved_tail->start || index.cd_start - saved_tail->start > saved_tail->size())
            return split_zip_damaged("the saved index starts inside the central directory");
        *rebuilt = saved_tail_prefix(*saved_tail, index.cd_start - saved_tail->start);
        rebuilt->bytes.insert(rebuilt->bytes.end(), rebuilt_index.begin(), rebuilt_index.end());
    }

    auto archive = ZipArchive::open(open_volume_reader(*volumes, rebuilt), ZipOpenMode::Checking, names);
    if (!archive) return split_zip_damaged(archive.error().full_text());

    uint64_t tail_start = 0;
    if (!saved_tail) {
        if (VT_TRY(zip_entries_data_end(*archive)) > index.cd_start)
            return split_zip_damaged("an entry's data runs into the central directory");
        tail_start = VT_TRY(read_zip_central_directory(*archive, open_volume_reader(*volumes, rebuilt)));
        VT_TRY(check_split_local_headers(*volumes, index));
        VT_TRY(refuse_undecodable_entries(*archive, open_volume_reader(*volumes, rebuilt)));
    } else {
        tail_start = saved_tail->start;
    }
    VT_TRY(check_reader_agrees(*archive, index));
    return plan_zip_entries("split-zip", std::move(volumes), std::move(*archive), tail_start, password);
}

}  // namespace vantrel
