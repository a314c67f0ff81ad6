/*
 * Turns the tail of a ZIP stream into an entry table. locate_index settles where the directory
 * lies and read_entries walks it record by record; ZipArchive::open then gives the compact records
 * to a shared ZipIndex and keeps names and planning details in the archive itself. The directory
 * does not say where an entry's data begins, so ZipIndex works that out from local headers, singly
 * or in bulk, into a cache behind a mutex.
 */
#include "core/archive/zip/zip_archive.h"

#include "core/archive/entry_paths.h"
#include "core/archive/zip/cp437.h"
#include "core/archive/zip/end_records.h"
#include "core/archive/zip/zip_bytes.h"
#include "core/archive/zip/zip_entry_attributes.h"
#include "core/archive/zip/zip_entry_reader.h"
#include "core/archive/zip/zip_read.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <limits>

namespace vantrel {
namespace {

constexpr uint64_t u64_max = std::numeric_limits<uint64_t>::max();

// Where the index lies: the central directory and the position where the end
// records (ZIP64 or 32-bit) begin, which the directory must not pass.
struct IndexPlace {
    // Already the real position in the reader's stream: `shift` applies to local header offsets
    // only and must not be added here again.
    uint64_t cd_start = 0;
    uint64_t records_begin = 0;
    uint64_t entries = 0;
    // Added to every recorded local header offset: the length of data placed
    // before the archive when the offsets do not count it.
    uint64_t shift = 0;
};

// A stream too short for four bytes answers false, while a failed seek or read comes back as an
// error.
Result<bool> signature_at(VolumeReader& reader, uint64_t position, uint32_t signature) {
    std::array<std::byte, 4> bytes;
    VT_TRY(reader.seek(SeekFrom::start(position)));
    size_t got = VT_TRY(read_zip_fully(reader, bytes));
    return got == bytes.size() && zip_u32(bytes, 0) == signature;
}

// A ZIP64 end record at `at` that ends exactly where the locator begins.
Result<std::optional<std::vector<std::byte>>> zip64_record_at(VolumeReader& reader, uint64_t at,
                                                              uint64_t locator_pos) {
    // The first test keeps the subtraction from wrapping. The answer is none, not an error, so the
    // caller can try another place.
    if (at > locator_pos || locator_pos - at < zip64_end_record_size) return std::optional<std::vector<std::byte>>();
    std::vector<std::byte> record(zip64_end_record_size);
    VT_TRY(reader.seek(SeekFrom::start(at)));
    size_t got = VT_TRY(read_zip_fully(reader, record));
    // The size field leaves out the signature and itself, 4 + 8 bytes: a 56-byte record at 1000
    // with its locator at 1056 must store 44.
    if (got < record.size() || zip_u32(record, 0) != zip64_end_record_signature ||
        zip_u64(record, 4) != locator_pos - at - 12)
        return std::optional<std::vector<std::byte>>();
    return std::optional<std::vector<std::byte>>(std::move(record));
}

Result<IndexPlace> locate_index(VolumeReader& reader, ZipOpenMode mode) {
    const uint64_t end = reader.limit();
    const uint64_t window = std::min(end, zip_end_search_window);
    auto tail = VT_TRY(read_zip_bytes_at(reader, end - window, window));
    auto found = find_end_record(tail);
    if (!found) return invalid_zip_archive("could not find the end of the central directory");
    const size_t p = *found;
    const uint64_t end_pos = end - window + p;
    std::span<const std::byte> record(tail.data() + p, zip_end_record_size);

    uint64_t entries = zip_u16(record, 10);
    uint64_t cd_size = zip_u32(record, 12);
    uint64_t cd_offset = zip_u32(record, 16);
    uint64_t records_begin = end_pos;
    bool lenient = mode == ZipOpenMode::Lenient;

    // The locator lies directly before the end record, so only that place is tried; the size test
    // keeps the index inside `tail`.
    if (p >= zip64_locator_size && zip_u32(tail, p - zip64_locator_size) == zip64_locator_signature) {
        const uint64_t locator_pos = end_pos - zip64_locator_size;
        const uint64_t recorded = zip_u64(tail, p - zip64_locator_size + 8);
        uint64_t at = recorded;
        auto wide = VT_TRY(zip64_record_at(reader, at, locator_pos));
        // Data placed before the archive makes the recorded offset too small, so the second try
        // assumes a record of the fixed size ending at the locator.
        if (!wide && lenient && locator_pos >= zip64_end_record_size) {
            at = locator_pos - zip64_end_record_size;
            wide = VT_TRY(zip64_record_at(reader, at, locator_pos));
        }
        // The wide values replace the 32-bit ones together, and the limit moves back so that the
        // directory cannot reach into the ZIP64 record. A lenient open without that record keeps
        // the 32-bit values.
        if (wide) {
            entries = zip_u64(*wide, 32);
            cd_size = zip_u64(*wide, 40);
            cd_offset = zip_u64(*wide, 48);
            records_begin = at;
        } else if (!lenient) {
            return invalid_zip_archive("there is no ZIP64 end record where its locator points");
        }
    }

    IndexPlace place{cd_offset, records_begin, entries, 0};
    // Comparing the size with the room left, not adding it to the offset, avoids overflow. With no
    // entries there is no signature to look for, so the bounds alone decide.
    bool fits = cd_offset <= records_begin && cd_size <= records_begin - cd_offset;
    if (fits && (entries == 0 || VT_TRY(signature_at(reader, cd_offset, zip_central_record_signature))))
        return place;
    if (lenient && cd_size <= records_begin) {
        // The directory ends where the end records begin; offsets that miss it
        // by a constant count from the start of data placed before the archive.
        uint64_t actual = records_begin - cd_size;
        // With 500 bytes placed in front, records at 1500, a directory of 100 bytes and a recorded
        // offset of 900, `actual` is 1400 and `shift` 500. An equal position has already failed
        // above.
        if (actual > cd_offset &&
            (entries == 0 || VT_TRY(signature_at(reader, actual, zip_central_record_signature)))) {
            place.cd_start = actual;
            place.shift = actual - cd_offset;
            return place;
        }
    }
    return invalid_zip_archive("the central directory is not where the end record says");
}

// The time fields of a central record's extra field into `fields`, in order.
void read_time_fields(std::span<const std::byte> extra, std::vector<ZipTimeField>& fields) {
    fields.clear();
    while (extra.size() >= 4) {
        uint16_t id = zip_u16(extra, 0);
        size_t size = zip_u16(extra, 2);
        // A length running past the extra field ends the walk, but the fields already gathered are
        // kept.
        if (size > extra.size() - 4) break;
        auto data = extra.subspan(4, size);
        extra = extra.subspan(4 + size);
        if (id == 0x5455) {
            ZipTimeField field{ZipTimeField::Kind::ExtendedTimestamp, std::nullopt};
            if (!data.empty() && (std::to_integer<uint8_t>(data[0]) & 1) && data.size() >= 5)
                field.mtime = zip_u32(data, 1);
            fields.push_back(field);
        } else if (id == 0x000A) {
            ZipTimeField field{ZipTimeField::Kind::Ntfs, std::nullopt};
            auto attrs = data.size() >= 4 ? data.subspan(4) : data.subspan(data.size());
            while (attrs.size() >= 4) {
                uint16_t tag = zip_u16(attrs, 0);
                size_t tag_size = zip_u16(attrs, 2);
                if (tag_size > attrs.size() - 4) break;
                // Tag 1 holds three 8-byte FILETIMEs, modification time first, so it is read right
                // after the 4-byte tag header.
                if (tag == 0x0001 && tag_size >= 24) {
                    field.mtime = zip_u64(attrs, 4);
                    break;
                }
                attrs = attrs.subspan(4 + tag_size);
            }
            fields.push_back(field);
        }
    }
}

// `records` and `details` run in parallel. `names` and `kept_bytes` are joined without separators,
// so names are cut out by the end offsets in `details` and `kept`.
struct ReadEntries {
    std::vector<ZipEntryRecord> records;
    std::vector<ZipEntryDetails> details;
    std::string names;
    std::string kept_bytes;
    std::vector<ZipIndex::KeptName> kept;
    bool names_beyond_flag_rule = false;
    bool names_beyond_unix_rule = false;
};

Result<ReadEntries> read_entries(VolumeReader& reader, const IndexPlace& place, ZipNameRule names) {
    constexpr std::string_view truncated = "the central directory ends before its last record";
    ZipStreamReader stream(reader, place.cd_start);
    ReadEntries read;
    const uint64_t directory_bytes = place.records_begin - place.cd_start;
    // The claimed count is capped by how many 46-byte records fit: 1,000,000 claimed over 460
    // bytes reserves room for 10. The cap also keeps the subtraction for `names` from going below
    // zero.
    const size_t expected =
        static_cast<size_t>(std::min<uint64_t>(place.entries, directory_bytes / zip_central_record_size));
    read.records.reserve(expected);
    read.details.reserve(expected);
    // The stored names fit in what the records leave of the directory; the
    // pages a decoded name does not reach are never touched.
    read.names.reserve(static_cast<size_t>(directory_bytes - uint64_t{expected} * zip_central_record_size));
    std::vector<std::byte> record;
    std::vector<ZipTimeField> time_fields;
    for (uint64_t n = 0; n < place.entries; ++n) {
        VT_TRY(check_planning_stop(reader.progress()));
        record.resize(zip_central_record_size);
        if (VT_TRY(stream.read(record)) < record.size()) return invalid_zip_archive(truncated);
        if (zip_u32(record, 0) != zip_central_record_signature)
            return invalid_zip_archive("a central directory record is damaged");
        size_t name_len = zip_u16(record, 28);
        size_t extra_len = zip_u16(record, 30);
        size_t comment_len = zip_u16(record, 32);
        // Growing the buffer keeps the fixed part in front, so parse_zip64_sizes gets the whole
        // record. It may also move the storage, so `variable` is taken only afterwards.
        record.resize(zip_central_record_size + name_len + extra_len);
        auto variable = std::span(record).subspan(zip_central_record_size);
        if (VT_TRY(stream.read(variable)) < variable.size()) return invalid_zip_archive(truncated);
        VT_TRY(stream.skip(comment_len));
        // The stream was given only a start, so this check, made after the comment is skipped,
        // catches a record whose lengths run into the end records.
        if (stream.position() > place.records_begin) return invalid_zip_archive(truncated);

        auto wide = parse_zip64_sizes(record);
        if (!wide) return invalid_zip_archive("a record's ZIP64 field is missing");
        if (wide->local_header_offset > u64_max - place.shift)
            return invalid_zip_archive("a local header offset is out of range");

        ZipEntryRecord entry;
        entry.flags = zip_u16(record, 8);
        entry.method = zip_u16(record, 10);
        entry.dos_time = zip_u16(record, 12);
        entry.crc32 = zip_u32(record, 16);
        entry.compressed_size = wide->compressed_size;
        entry.uncompressed_size = wide->uncompressed_size;
        entry.header_start = wide->local_header_offset + place.shift;
        ZipEntryDetails details;
        details.version_made_by = zip_u16(record, 4);
        details.dos_date = zip_u16(record, 14);
        details.external_attributes = zip_u32(record, 38);

        const std::string_view raw_name = zip_chars(variable.first(name_len));
        const bool utf8_flag = (entry.flags & 0x0800) != 0;
        const auto extra = variable.subspan(name_len);
        const auto host = static_cast<uint8_t>(details.version_made_by >> 8);
        const std::string name = decode_zip_name(raw_name, utf8_flag, extra, host, names);
        // The second decoding is done only until one difference is found; then the flag stays set.
        // Under FlagOnly neither comparison runs and both flags stay false.
        if (names == ZipNameRule::HostBytes && !read.names_beyond_unix_rule)
            read.names_beyond_unix_rule =
                name != decode_zip_name(raw_name, utf8_flag, extra, host, ZipNameRule::Unix);
        if (names != ZipNameRule::FlagOnly && !read.names_beyond_flag_rule)
            read.names_beyond_flag_rule =
                name != decode_zip_name(raw_name, utf8_flag, extra, host, ZipNameRule::FlagOnly);
        read_time_fields(extra, time_fields);
        details.extra_filetime = zip_extra_filetime(time_fields).value_or(0);
        read.names += name;
        // Taken after the append: names "ab" and "cde" give ends 2 and 5, and an empty name
        // repeats the end before it.
        details.name_end = read.names.size();
        // Must come before the record is pushed, because `records.size()` is this entry's index
        // only until then. Indexes therefore rise through `kept`, which the binary search in
        // kept_name needs.
        if (zip_entry_refusable(entry)) {
            read.kept_bytes += name;
            read.kept.push_back({read.records.size(), read.kept_bytes.size()});
        }
        read.records.push_back(entry);
        read.details.push_back(details);
    }
    return read;
}

// Counting the backslash as a separator splits "..\x" into two pieces, so zip_safe_name sees the
// ".." instead of one odd name.
bool is_separator(char c) { return c == '/' || c == '\\'; }

bool has_drive_prefix(std::string_view piece) {
    return piece.size() >= 2 && piece[1] == ':' &&
           ((piece[0] >= 'A' && piece[0] <= 'Z') || (piece[0] >= 'a' && piece[0] <= 'z'));
}

}  // namespace

EngineError invalid_zip_archive(std::string_view reason) {
    return library_error(fmt::format("invalid ZIP archive: {}", reason));
}

// `header_lengths_` is sized from the member `records_`, as the parameter has been moved from by
// then; `records_` must stay declared before it in the class.
ZipIndex::ZipIndex(std::vector<ZipEntryRecord> records, uint64_t cd_start, std::string kept_bytes,
                   std::vector<KeptName> kept, bool names_beyond_flag_rule, bool names_beyond_unix_rule)
    : records_(std::move(records)),
      cd_start_(cd_start),
      kept_bytes_(std::move(kept_bytes)),
      kept_(std::move(kept)),
      names_beyond_flag_rule_(names_beyond_flag_rule),
      names_beyond_unix_rule_(names_beyond_unix_rule),
      header_lengths_(records_.size()) {}

// With kept ends 5 for entry 2 and 9 for entry 7, asking for 7 gives bytes 5 to 8; asking for 3
// lands on entry 7 and gives an empty view.
std::string_view ZipIndex::kept_name(size_t i) const {
    auto at = std::lower_bound(kept_.begin(), kept_.end(), i,
                               [](const KeptName& kept, size_t entry) { return kept.entry < entry; });
    if (at == kept_.end() || at->entry != i) return {};
    const size_t begin = at == kept_.begin() ? 0 : std::prev(at)->end;
    return std::string_view(kept_bytes_).substr(begin, at->end - begin);
}

Result<uint64_t> ZipIndex::data_start(size_t i, VolumeReader& reader) const {
    if (i >= records_.size()) return library_error("the ZIP archive has no such entry");
    std::lock_guard lock(mutex_);
    const uint64_t header = records_[i].header_start;
    if (header_lengths_[i] != 0) return header + header_lengths_[i];
    std::array<std::byte, zip_local_header_size> local;
    VT_TRY(reader.seek(SeekFrom::start(header)));
    size_t got = VT_TRY(read_zip_fully(reader, local));
    if (got < local.size() || zip_u32(local, 0) != zip_local_header_signature)
        return invalid_zip_archive("a local file header is damaged");
    // The local header's own lengths count here, since they may differ from the directory's: 30 +
    // 8 + 28 puts the data 66 bytes in. The largest sum, 131,100, fits in 32 bits.
    const auto lengths = static_cast<uint32_t>(zip_local_header_size + zip_u16(local, 26) + zip_u16(local, 28));
    if (header > u64_max - lengths) return invalid_zip_archive("a local header offset is out of range");
    // Stored only once the checks have passed, so a failed read leaves 0 and a later call tries
    // again.
    header_lengths_[i] = lengths;
    return header + lengths;
}

void ZipIndex::read_data_starts(VolumeReader& reader) const {
    // Headers at most this far apart are read together.
    constexpr uint64_t run_bytes = 1 << 20;
    std::lock_guard lock(mutex_);
    std::vector<uint32_t> order;
    order.reserve(records_.size());
    for (size_t i = 0; i < records_.size() && i <= UINT32_MAX; ++i)
        if (header_lengths_[i] == 0) order.push_back(static_cast<uint32_t>(i));
    // Directory order need not match stream order; sorting puts neighbours side by side, so one
    // read can serve many headers.
    std::sort(order.begin(), order.end(),
              [&](uint32_t a, uint32_t b) { return records_[a].header_start < records_[b].header_start; });
    std::vector<std::byte> run;
    uint64_t run_start = 0;
    for (size_t k = 0; k < order.size(); ++k) {
        const uint64_t header = records_[order[k]].header_start;
        if (header > u64_max - zip_local_header_size) continue;
        // Starts a new run when the current one does not hold this whole header, as with the empty
        // first run. From a header at 0, one at 1,048,000 still joins, while one at 1,048,560
        // would need 1,048,590 bytes and waits.
        if (header < run_start || header + zip_local_header_size > run_start + run.size()) {
            uint64_t end = header + zip_local_header_size;
            for (size_t next = k + 1; next < order.size(); ++next) {
                const uint64_t at = records_[order[next]].header_start;
                if (at > u64_max - zip_local_header_size || at + zip_local_header_size - header > run_bytes) break;
                end = std::max(end, at + zip_local_header_size);
            }
            run.resize(static_cast<size_t>(end - header));
            run_start = header;
            if (!reader.seek(SeekFrom::start(header))) return;
            auto got = read_zip_fully(reader, run);
            if (!got) return;
            // A run cut short by the end of the stream keeps just the bytes read, so the test
            // below skips a header that is not whole.
            run.resize(*got);
        }
        if (header + zip_local_header_size > run_start + run.size()) continue;
        auto local = std::span<const std::byte>(run).subspan(static_cast<size_t>(header - run_start));
        if (zip_u32(local, 0) != zip_local_header_signature) continue;
        const auto lengths = static_cast<uint32_t>(zip_local_header_size + zip_u16(local, 26) + zip_u16(local, 28));
        if (header > u64_max - lengths) continue;
        header_lengths_[order[k]] = lengths;
    }
}

Result<ZipArchive> ZipArchive::open(VolumeReader source, ZipOpenMode mode, ZipNameRule names) {
    IndexPlace place = VT_TRY(locate_index(source, mode));
    auto read = VT_TRY(read_entries(source, place, names));
    auto index = std::make_shared<const ZipIndex>(std::move(read.records), place.cd_start, std::move(read.kept_bytes),
                                                  std::move(read.kept), read.names_beyond_flag_rule,
                                                  read.names_beyond_unix_rule);
    return ZipArchive(std::move(source), std::move(index), std::move(read.names), std::move(read.details));
}

ZipArchive::ZipArchive(VolumeReader source, std::shared_ptr<const ZipIndex> index, std::string names,
                       std::vector<ZipEntryDetails> details)
    : source_(std::move(source)), index_(std::move(index)), names_(std::move(names)), details_(std::move(details)) {}

// `i` must be below size(). The name is a view into `names_`, so the result must not outlive the
// archive or a move of it.
ZipEntry ZipArchive::entry(size_t i) const {
    const ZipEntryDetails& details = details_[i];
    ZipEntry entry;
    static_cast<ZipEntryRecord&>(entry) = index_->record(i);
    const size_t begin = i == 0 ? 0 : static_cast<size_t>(details_[i - 1].name_end);
    entry.name = std::string_view(names_).substr(begin, static_cast<size_t>(details.name_end) - begin);
    entry.version_made_by = details.version_made_by;
    entry.dos_date = details.dos_date;
    entry.external_attributes = details.external_attributes;
    if (details.extra_filetime != 0) entry.extra_filetime = details.extra_filetime;
    return entry;
}

std::optional<std::filesystem::path> ZipArchive::safe_name(size_t i) const {
    return zip_safe_name(entry(i).name);
}

// Pieces are gathered on a stack: "a/./b/..\c" pushes a and b, drops b and gives "a/c". This is
// text work alone; the file system is not consulted.
std::optional<std::filesystem::path> zip_safe_name(std::string_view name) {
    if (name.find('\0') != std::string_view::npos) return std::nullopt;
    if (!name.empty() && is_separator(name.front())) return std::nullopt;
    std::vector<std::string_view> parts;
    size_t pos = 0;
    while (pos <= name.size()) {
        size_t stop = pos;
        while (stop < name.size() && !is_separator(name[stop])) ++stop;
        std::string_view piece = name.substr(pos, stop - pos);
        pos = stop + 1;
        if (piece.empty() || piece == ".") continue;
        if (piece == "..") {
            // In "a/../../b" the first ".." removes a and the second finds nothing, so the name is
            // refused, not clamped to the root.
            if (parts.empty()) return std::nullopt;
            parts.pop_back();
            continue;
        }
        // Checked for each piece, not just the first, and before a later ".." could remove it:
        // "x/C:y/../z" is refused.
        if (has_drive_prefix(piece) || check_windows_name(piece)) return std::nullopt;
        parts.push_back(piece);
    }
    std::string path;
    for (auto piece : parts) {
        if (!path.empty()) path += '/';
        path += piece;
    }
    return std::filesystem::path(std::move(path));
}

}  // namespace vantrel
