// SevenZipFormat: the ArchiveFormat of "7z" plans. One part per block with
// packed bytes (index = block number) and one last part, index all ones, for
// the files without data.
#pragma once

#include "core/archive/crypto/key_cache.h"
#include "core/archive/format.h"
#include "core/archive/sevenz/sevenz_header.h"
#include "core/archive/storage/volume_reader.h"
#include "core/archive/storage/volume_set.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>

namespace vantrel {

inline constexpr uint64_t sevenz_no_block = std::numeric_limits<uint64_t>::max();

class SevenZipFormat final : public ArchiveFormat {
public:
    // `keys` holds the password; null when none was given.
    SevenZipFormat(std::shared_ptr<const SevenZipHeader> header, std::shared_ptr<KeyCache> keys,
                   std::shared_ptr<const VolumeSet> volumes)
        : header_(std::move(header)), keys_(std::move(keys)), volumes_(std::move(volumes)) {}

    Result<std::unique_ptr<EntryStreams>> entry_streams(uint32_t threads) const override;
    // A 7z AES block carries no password check of its own and a Copy coder
    // under it never fails, so the password is proved by a CRC-32 of the
    // archive: see check_password.
    PasswordCheck password_probe_entry() const override { return PasswordCheck::CheckValues; }
    // Decodes, in the encrypted block where that is cheapest, up to the end of
    // the first file with a recorded CRC-32 and checks it. A decoding failure
    // or a mismatch is WrongPassword; an I/O error is returned as it is.
    Status check_password() const override;

    const SevenZipHeader& header() const { return *header_; }
    const VolumeSet& volumes() const { return *volumes_; }
    KeyCache* keys() const { return keys_.get(); }

private:
    std::shared_ptr<const SevenZipHeader> header_;
    std::shared_ptr<KeyCache> keys_;
    std::shared_ptr<const VolumeSet> volumes_;
};

// Decodes the parts of one SevenZipFormat on one thread.
class SevenZipEntryStreams final : public EntryStreams {
public:
    SevenZipEntryStreams(const SevenZipFormat& format, uint32_t threads);
    Status stream_part(const Part& part, EntrySink& sink) override;

private:
    VolumeReader reader_;
    const SevenZipFormat& format_;
    uint32_t threads_;
};

bool sevenz_block_encrypted(const SevenZipFolder& folder);

}  // namespace vantrel
