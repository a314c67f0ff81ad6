// The uncompressed tar ("tar"): every entry is its own part, planned by one
// walk over the header records, and its data is read straight from the
// archive, so the engine can resume inside a file at any byte.
#pragma once

#include "core/archive/format.h"
#include "core/archive/storage/volume_reader.h"
#include "core/archive/storage/volume_set.h"
#include "core/result.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace vantrel {

// Where a part's entry lies; the record at position i belongs to the part whose index is i.
struct PlainTarRecord {
    std::optional<std::vector<std::byte>> link_target;  // a symbolic link's target
    uint64_t data_start = 0;  // first data byte in the joined volume stream
    uint64_t data_len = 0;    // the data length from the header
};

class PlainTarFormat final : public ArchiveFormat {
public:
    PlainTarFormat(std::vector<PlainTarRecord> records, std::shared_ptr<const VolumeSet> volumes);

    Result<std::unique_ptr<EntryStreams>> entry_streams(uint32_t threads) const override;
    Result<std::optional<StoredRange>> stored_range(const Part& part) const override;

    const std::vector<PlainTarRecord>& records() const { return records_; }
    const VolumeSet& volumes() const { return *volumes_; }

private:
    std::vector<PlainTarRecord> records_;
    std::shared_ptr<const VolumeSet> volumes_;
};

// Plans a "tar" archive. With a saved tail (a resume) the headers are read
// through it and its start is the plan's tail_start.
Result<OpenedArchive> plan_tar(std::shared_ptr<const VolumeSet> volumes, std::shared_ptr<const SavedTail> tail);

}  // namespace vantrel
