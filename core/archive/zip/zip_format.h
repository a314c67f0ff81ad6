// ZipFormat: the ArchiveFormat of "zip" and "split-zip" plans. Every part
// holds one entry; the part's index is the entry's place in the shared table.
#pragma once

#include "core/archive/format.h"
#include "core/archive/storage/volume_set.h"
#include "core/archive/zip/zip_archive.h"

#include <memory>
#include <optional>
#include <string>

namespace vantrel {

class ZipFormat final : public ArchiveFormat {
public:
    ZipFormat(std::optional<std::string> password, std::shared_ptr<const VolumeSet> volumes,
              std::shared_ptr<const ZipIndex> index);

    Result<std::unique_ptr<EntryStreams>> entry_streams(uint32_t threads) const override;
    Result<std::optional<StoredRange>> stored_range(const Part& part) const override;

    const std::optional<std::string>& password() const { return password_; }
    const VolumeSet& volumes() const { return *volumes_; }
    const std::shared_ptr<const ZipIndex>& index() const { return index_; }

private:
    std::optional<std::string> password_;
    std::shared_ptr<const VolumeSet> volumes_;
    std::shared_ptr<const ZipIndex> index_;
};

}  // namespace vantrel
