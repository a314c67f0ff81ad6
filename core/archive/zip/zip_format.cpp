/*
 * Serves the parts of a ZIP plan in two ways: as decoded entries handed to a sink, or as the raw
 * byte range of data that is unencrypted and stored or deflated. ZipFormat holds the password,
 * volumes, index and key cache; each ZipEntryStreams borrows them and opens a volume reader of its
 * own.
 */
#include "core/archive/zip/zip_format.h"

#include "core/archive/crypto/winzip_aes.h"
#include "core/archive/zip/zip_entry_codecs.h"
#include "core/archive/zip/zip_entry_reader.h"

#include <limits>

namespace vantrel {
namespace {

// Hands one thread's parts to the sink. Holds the format's password by
// reference, so it must not outlive the format.
class ZipEntryStreams final : public EntryStreams {
public:
    explicit ZipEntryStreams(const ZipFormat& format) : format_(format), reader_(open_volume_reader(format.volumes())) {
        // The text is a view into the format's own string, and keys() is not null here because the
        // constructor makes the cache whenever there is a password.
        if (format.password()) password_.emplace(ZipPassword{*format.password(), *format.keys()});
    }

    Status stream_part(const Part& part, EntrySink& sink) override {
        if (part.encrypted && !password_) return password_needed();
        if (part.entries.empty()) return {};
        const PlanEntry& entry = part.entries.front();
        if (entry.kind.is_folder()) {
            EmptyReader none;
            return sink.take_entry(entry, none);
        }
        const ZipIndex& index = *format_.index();
        // Either the plan's flag or the index's record is enough to pass the password on; the size
        // test comes first so that record() is not asked for a place past the table.
        const bool encrypted = part.encrypted || (part.index < index.size() && index.record(part.index).encrypted());
        auto reader = VT_TRY(open_zip_entry(index, part.index, reader_, encrypted && password_ ? &*password_ : nullptr));
        return sink.take_entry(entry, *reader);
    }

private:
    const ZipFormat& format_;
    VolumeReader reader_;  // one archive file open for all of this thread's parts
    std::optional<ZipPassword> password_;
};

}  // namespace

ZipFormat::ZipFormat(std::optional<std::string> password, std::shared_ptr<const VolumeSet> volumes,
                     std::shared_ptr<const ZipIndex> index)
    : password_(std::move(password)), volumes_(std::move(volumes)), index_(std::move(index)) {
    if (password_) keys_ = std::make_unique<KeyCache>(*password_);
}

PasswordCheck ZipFormat::password_probe_entry() const {
    // One such entry anywhere in the index switches the probe of the whole archive to decoding in
    // full.
    for (const ZipEntryRecord& entry : index_->records())
        if (entry.encrypted() && (entry.method == zip_method::stored || entry.method == winzip_aes_method))
            return PasswordCheck::DecodeWhole;
    return PasswordCheck::DecodePrefix;
}

Result<std::unique_ptr<EntryStreams>> ZipFormat::entry_streams(uint32_t threads) const {
    (void)threads;
    return std::unique_ptr<EntryStreams>(std::make_unique<ZipEntryStreams>(*this));
}

Result<std::optional<StoredRange>> ZipFormat::stored_range(const Part& part) const {
    if (part.index >= index_->size()) return library_error("the ZIP archive has no such entry");
    const ZipEntryRecord& entry = index_->record(part.index);
    // An empty optional means that the part has no directly usable range, which is not an error;
    // the caller gets the same answer for other compression methods.
    if (part.encrypted || entry.encrypted()) return std::optional<StoredRange>();
    bool deflated;
    if (entry.method == 0) {
        deflated = false;
    } else if (entry.method == 8) {
        deflated = true;
    } else {
        return std::optional<StoredRange>();
    }
    VolumeReader reader = open_volume_reader(*volumes_);
    uint64_t start = VT_TRY(index_->data_start(part.index, reader));
    // Keeps start + size within 64 bits, a sum resume_entry_decoder forms without a check of its
    // own. With a start of 100, the largest size accepted is 2^64 - 101.
    if (entry.compressed_size > std::numeric_limits<uint64_t>::max() - start)
        return invalid_zip_archive("an entry's data runs past any position");
    return std::optional<StoredRange>(StoredRange{entry.crc32, start, entry.compressed_size, deflated});
}

}  // namespace vantrel
