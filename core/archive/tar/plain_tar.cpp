/*
 * Plans an uncompressed tar by walking from header to header, and later feeds its entries to the
 * engine straight from the joined volume stream. plan_tar turns each entry it keeps into a Part
 * and a PlainTarRecord, tied together by the part's index. The resulting PlainTarFormat owns the
 * records and shares the volume set, and each PlainTarStreams made from it reads through its own
 * reader. Each file is found by a seek to its recorded start, so nothing depends on the part
 * streamed before.
 */
#include "core/archive/tar/plain_tar.h"

#include "core/archive/tar/tar_header.h"
#include "core/archive/tar/tar_plan.h"
#include "core/archive/tar/tar_walk.h"

#include <algorithm>
#include <limits>

namespace vantrel {
namespace {

constexpr char headers_context[] = "reading the tar headers";

// An entry's stored data: `left` bytes from the reader's position.
class StoredDataReader final : public ByteReader {
public:
    StoredDataReader(VolumeReader& source, uint64_t left) : source_(source), left_(left) {}

    Result<size_t> read(std::span<std::byte> buf) override {
        if (buf.empty() || left_ == 0) return size_t{0};
        auto want = buf.first(static_cast<size_t>(std::min<uint64_t>(buf.size(), left_)));
        size_t got = VT_TRY(read_volumes_at(source_, want));
        // A read may return less than asked, and `left_` falls only by what arrived. Nothing at
        // all while bytes are still owed means a cut archive, so it must not pass for the entry's
        // normal end.
        if (got == 0) return error_msg_static("unexpected end of the archive data");
        left_ -= got;
        return got;
    }

private:
    VolumeReader& source_;
    uint64_t left_;
};

class PlainTarStreams final : public EntryStreams {
public:
    // Keeps a reference to the format, which must outlive these streams.
    explicit PlainTarStreams(const PlainTarFormat& format)
        : format_(format), source_(open_volume_reader(format.volumes())) {}

    Status stream_part(const Part& part, EntrySink& sink) override {
        const PlainTarRecord& record = format_.records().at(part.index);
        const PlanEntry& entry = part.entries.at(0);
        // The target was stored at planning, so a link needs no read of the archive.
        if (record.link_target) {
            MemoryReader target(*record.link_target);
            return sink.take_entry(entry, target);
        }
        if (entry.kind.is_file()) {
            // The reader stays wherever the previous sink stopped, so each file needs its own
            // seek.
            VT_TRY(seek_volume_reader(source_, SeekFrom::start(record.data_start)));
            StoredDataReader data(source_, record.data_len);
            return sink.take_entry(entry, data);
        }
        EmptyReader nothing;
        return sink.take_entry(entry, nothing);
    }

private:
    const PlainTarFormat& format_;
    VolumeReader source_;
};

// Reads one entry's header records at the reader's position: none at the
// end of the archive (a zero record, or the data ending at an entry boundary).
Result<std::optional<std::vector<std::byte>>> read_header_records(VolumeReader& reader) {
    std::vector<std::byte> records;
    for (;;) {
        HeaderRecords kind = VT_TRY(classify_header_records(records));
        if (std::holds_alternative<HeaderRecords::EndMarker>(kind.value)) return std::optional<std::vector<std::byte>>();
        if (std::holds_alternative<HeaderRecords::Complete>(kind.value)) return std::optional(std::move(records));
        size_t more = std::get<HeaderRecords::NeedMore>(kind.value).count;
        // Applies only before an entry's first record: an archive without an end marker ends here,
        // while one cut inside a header goes on to read_exact and fails.
        if (records.empty() && reader.position() >= reader.limit()) return std::optional<std::vector<std::byte>>();
        size_t have = records.size();
        records.resize(have + more);
        VT_TRY_CONTEXT(reader.read_exact(std::span(records).subspan(have)), headers_context);
    }
}

}  // namespace

PlainTarFormat::PlainTarFormat(std::vector<PlainTarRecord> records, std::shared_ptr<const VolumeSet> volumes)
    : records_(std::move(records)), volumes_(std::move(volumes)) {}

Result<std::unique_ptr<EntryStreams>> PlainTarFormat::entry_streams(uint32_t) const {
    return std::unique_ptr<EntryStreams>(std::make_unique<PlainTarStreams>(*this));
}

Result<std::optional<StoredRange>> PlainTarFormat::stored_range(const Part& part) const {
    const PlainTarRecord& record = records_.at(part.index);
    if (!part.entries.at(0).kind.is_file()) return std::optional<StoredRange>();
    return std::optional(StoredRange{std::nullopt, record.data_start, record.data_len, false});
}

Result<OpenedArchive> plan_tar(std::shared_ptr<const VolumeSet> volumes, std::shared_ptr<const SavedTail> tail) {
    // Both values are taken before `tail` is moved into the reader below; afterwards the pointer
    // is empty.
    const uint64_t tail_start = tail ? tail->start : 0;
    const bool resumed = tail != nullptr;
    VolumeReader reader = open_volume_reader(*volumes, 0, std::move(tail));

    std::vector<PlainTarRecord> records;
    std::vector<Part> parts;
    uint64_t position = 0;  // the next entry's first header record
    for (;;) {
        auto entry_records = VT_TRY(read_header_records(reader));
        if (!entry_records) break;
        const uint64_t offset = position;
        const uint64_t data_start = reader.position();
        ConvertedTarEntry converted = VT_TRY(convert_tar_entry(*entry_records));
        if (converted.padded_len > std::numeric_limits<uint64_t>::max() - data_start)
            return error_msg_static("an entry size is invalid").add_context(headers_context);
        position = data_start + converted.padded_len;
        // Data reaching past the archive's end means it was cut short.
        if (data_start + converted.data_len > reader.limit())
            return error_msg_static("unexpected end of the archive data").add_context(headers_context);
        // The last entry's padding may be missing. With data_start 512, data_len 1000 and
        // padded_len 1024, `position` becomes 1536; an archive of 1512 bytes still holds all the
        // data, so the seek stops at 1512 and the next round finds the end.
        VT_TRY_CONTEXT(reader.seek(SeekFrom::start(std::min(position, reader.limit()))), headers_context);
        // An entry without a header of its own yields no part, but its data has already been
        // passed over.
        if (!converted.header) continue;

        TarEvent::Header& header = *converted.header;
        records.push_back(PlainTarRecord{std::move(header.link_target), data_start, converted.data_len});
        parts.push_back(Part{PartEntries(std::move(header.entry)), offset, records.size() - 1, false});
    }

    std::vector<PlanEntry*> entries;
    // Pointers are taken only now that `parts` has stopped growing, since a reallocation would
    // leave them dangling.
    for (Part& part : parts) entries.push_back(&part.entries.front());
    size_hard_links(std::move(entries));

    auto format = std::make_unique<PlainTarFormat>(std::move(records), std::move(volumes));
    return OpenedArchive{std::move(parts), "tar", std::move(format), resumed ? tail_start : position};
}

}  // namespace vantrel
