// ZipFormat: the ArchiveFormat of "zip" and "split-zip" plans. Every part
// holds one entry; the part's index is the entry's place in the shared table.
#pragma once

#include "core/archive/crypto/key_cache.h"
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
    // A prefix proves nothing where stored data lies under the encryption (or
    // an AES code is checked only at the data's end): the probe then decodes
    // its entry whole, so the CRC-32 or the authentication code decides.
    PasswordCheck password_probe_entry() const override;

    const std::optional<std::string>& password() const { return password_; }
    const VolumeSet& volumes() const { return *volumes_; }
    const std::shared_ptr<const ZipIndex>& index() const { return index_; }
    // Keys derived from the password, shared by every thread; null without one.
    KeyCache* keys() const { return keys_.get(); }

private:
    std::optional<std::string> password_;
    std::shared_ptr<const VolumeSet> volumes_;
    std::shared_ptr<const ZipIndex> index_;
    std::unique_ptr<KeyCache> keys_;
};

}  // namespace vantrel
