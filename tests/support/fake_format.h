// A format reader for tests, answering from a description instead of an
// archive's bytes, for layouts tar cannot express: parts of several entries
// (solid blocks), encrypted parts, stored ranges anywhere, a compressed tar
// stream's figures. The volume set is a real (sparse) file of any length.
#pragma once

#include "core/archive/format.h"
#include "core/archive/storage/volume_set.h"
#include "core/archive/tar_stream.h"
#include "core/engine/plan_types.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::testing {

// One entry's decoded data: `length` bytes, then the end; or, when `fail`
// is set, its error once `fail_at` bytes have been read.
struct FakeStream {
    uint64_t length = 0;
    uint64_t fail_at = 0;
    std::function<EngineError()> fail = {};
};

struct FakeArchive {
    std::vector<Part> parts = {};  // in any order
    uint64_t tail_start = 0;
    std::string_view format = "7z";
    std::map<uint64_t, StoredRange> stored_ranges = {};  // by part start
    std::optional<StreamSpace> stream = {};              // set: the archive is one compressed tar stream
    std::optional<std::string> blocker = {};
    std::map<std::string, FakeStream> streams = {};  // by generic entry path; other entries are empty
    bool sequential = false;
    PasswordCheck probe = PasswordCheck::DecodePrefix;
    std::function<Status()> check_password = {};                  // unset: the password is right
    std::function<std::optional<EngineError>()> open_error = {};  // set: entry_streams fails when it answers one
};

class FakeFormat final : public ArchiveFormat, public TarStreamOpener {
public:
    explicit FakeFormat(FakeArchive archive) : archive_(std::move(archive)) {}

    // Hands each entry the stream `streams` gives it, else an empty one.
    Result<std::unique_ptr<EntryStreams>> entry_streams(uint32_t threads) const override;
    Result<std::optional<StoredRange>> stored_range(const Part& part) const override;
    const TarStreamOpener* as_tar_stream() const override { return archive_.stream ? this : nullptr; }
    std::optional<std::string> format_blocker() const override { return archive_.blocker; }
    bool sequential_only() const override { return archive_.sequential; }
    PasswordCheck password_probe_entry() const override { return archive_.probe; }
    Status check_password() const override { return archive_.check_password ? archive_.check_password() : ok_status(); }

    const StreamSpace& stream_layout() const override { return *archive_.stream; }
    Result<std::unique_ptr<TarWalker>> open_walker(const std::optional<Resume>& resume) const override;

private:
    FakeArchive archive_;
};

OpenedArchive open_fake(FakeArchive archive);

// A file of `length` bytes (a hole, so any length is cheap) opened as a one-volume set.
std::shared_ptr<VolumeSet> sparse_volume_set(const std::filesystem::path& file, uint64_t length);

PlanEntry file_entry(std::string_view path, uint64_t size = 0);
PlanEntry folder_entry(std::string_view path);
PlanEntry symlink_entry(std::string_view path);
PlanEntry hard_link_entry(std::string_view path, std::string_view target);
Part make_part(uint64_t start, std::vector<PlanEntry> entries, uint64_t index = 0, bool encrypted = false);

// The entries' paths in order, as generic text.
std::vector<std::string> entry_paths(const Part& part);

}  // namespace vantrel::testing
