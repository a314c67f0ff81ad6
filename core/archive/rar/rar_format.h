// The RAR reader the engine's plan holds, and the reader over one entry's
// data as a decoder thread hands it over.
#pragma once

#include "core/archive/format.h"
#include "core/archive/rar/rar_channel.h"
#include "core/archive/rar/rar_types.h"
#include "core/archive/storage/volume_set.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vantrel {

class UnrarArchive;

// Holds the parsed archive, unchanged after construction. The accessors hand out references into
// it, which are valid only as long as the format lives.
class RarFormat final : public ArchiveFormat {
public:
    RarFormat(std::vector<RarEntry> entries, std::optional<std::string> password,
              std::shared_ptr<VolumeSet> volumes, bool solid, bool rar4);

    Result<std::unique_ptr<EntryStreams>> entry_streams(uint32_t threads) const override;
    Result<std::optional<StoredRange>> stored_range(const Part& part) const override;
    // True even for an archive that is not solid; format_blocker() is what refuses a solid one.
    bool sequential_only() const override { return true; }
    std::optional<std::string> format_blocker() const override;
    PasswordCheck password_probe_entry() const override;
    Status check_password() const override;

    const std::vector<RarEntry>& entries() const { return entries_; }
    const std::optional<std::string>& password() const { return password_; }
    // Dereferences without a test, so the constructor must be given a volume set.
    const VolumeSet& volumes() const { return *volumes_; }
    bool solid() const { return solid_; }
    bool rar4() const { return rar4_; }

private:
    std::vector<RarEntry> entries_;
    std::optional<std::string> password_;
    std::shared_ptr<VolumeSet> volumes_;
    bool solid_ = false;
    bool rar4_ = false;
};

class RarEntryStream final : public ByteReader {
public:
    explicit RarEntryStream(RarReceiver receiver) : receiver_(std::move(receiver)) {}
    Result<size_t> read(std::span<std::byte> buf) override;
    bool failed() const { return failed_; }

private:
    RarReceiver receiver_;
    std::vector<std::byte> chunk_;
    // Bytes of chunk_ already handed out. It never passes chunk_.size(), and when it equals it the
    // next message is needed.
    size_t position_ = 0;
    bool done_ = false;
    // Set only together with done_. The failure is returned as an error once, and reads after it
    // return 0.
    bool failed_ = false;
};

}  // namespace vantrel
