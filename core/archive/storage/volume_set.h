// An archive on disk: one file or the ordered files of a split set, read as
// one joined byte stream. Opening holds one descriptor on the first volume for
// the set's life; opened for an extraction it carries an open-file-description
// lock, so a second extraction (another process or another thread) is refused.
#pragma once

#include "core/result.h"
#include "platform/file.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace vantrel {

// Progress shared by every reader of a set: `count` only grows (atomic adds),
// `total` is the figure a display counts against.
struct ReadProgress {
    std::atomic<uint64_t> count{0};
    std::atomic<uint64_t> total{0};
    // The checks that follow the reading of a fresh plan: `checked` of
    // `check_passes` passes over the entries are done (no checks: 0 passes).
    std::atomic<uint64_t> checked{0};
    std::atomic<uint64_t> check_passes{0};
    // The caller's stop flag while it plans (none otherwise): each read of the
    // set and each entry of a planning walk looks at it, so a stop ends the
    // walk within a read with a paused error. Installed by StopWhilePlanning.
    std::atomic<const std::atomic<uint8_t>*> stop{nullptr};
};

// A paused error once the record's stop flag is set.
Status check_planning_stop(const ReadProgress& progress);

// Makes `flag` the record's stop flag for the guard's life; the extraction
// that follows a plan checks its pause flag at its own points instead.
class StopWhilePlanning {
public:
    StopWhilePlanning(ReadProgress& progress, const std::atomic<uint8_t>& flag);
    ~StopWhilePlanning();
    StopWhilePlanning(const StopWhilePlanning&) = delete;
    StopWhilePlanning& operator=(const StopWhilePlanning&) = delete;

private:
    ReadProgress& progress_;
};

// The reading and its checks as one figure of `total` (0: no figure yet):
// the share of the bytes read, and the checks that follow the reading fill
// the share the reading left, pass by pass.
struct ReadFigure {
    uint64_t done = 0;
    uint64_t total = 0;
};
ReadFigure read_and_check_figure(const ReadProgress& progress);

struct Volume {
    std::filesystem::path path;
    uint64_t start = 0;  // offset of the first byte in the joined stream
    uint64_t size = 0;   // length when the set was found, or as the journal records it
};

using VolumeList = std::vector<Volume>;

// End of the joined stream as recorded: last volume's start + size (0 when empty).
uint64_t recorded_length(const VolumeList& volumes);

struct VolumeSet {
    std::shared_ptr<const VolumeList> volumes;  // never empty; immutable
    std::shared_ptr<ReadProgress> progress;
    platform::File handle;  // the first volume, open for the set's life
    bool keeps_archive = false;
    bool sfv_verified = false;
    // The in-use check before this run's first change of the archive is done.
    bool in_use_checked_before_change = false;
    // Bytes at or beyond this offset are extracted and may already be gone, so
    // readers answer them with zeros when their volume is cut or deleted. Below
    // it every byte must be readable. Starts at the recorded length; the engine
    // lowers it with each journal commit, before it cuts the archive.
    std::shared_ptr<std::atomic<uint64_t>> committed_len;

    const VolumeList& list() const { return *volumes; }
    void set_committed_len(uint64_t length) { committed_len->store(length); }
    // Installs a caller's progress record (count 0, total given); readers made
    // afterwards count into it.
    void use_progress(std::shared_ptr<ReadProgress> record, uint64_t total);
};

// What an opening does with the archive. Read: list, test, check, links
// followed. Extract: in place, the first volume read and written under a
// write lock. ExtractKept: the archive kept, so it is only read, under a
// shared lock that keeps an in-place extraction out; it works wherever the
// archive can be read. Both extractions refuse links and a set that another
// process holds open.
enum class ArchiveUse : uint8_t { Read, Extract, ExtractKept };

inline bool extracts(ArchiveUse use) { return use != ArchiveUse::Read; }

// Finds the set's volumes from the path the user named (the first volume).
Result<VolumeSet> discover_volumes(const std::filesystem::path& path, ArchiveUse use);
// Rebuilds a set from a journal's part list; nothing is looked up on disk.
Result<VolumeSet> volume_set_from_parts(const std::vector<std::pair<std::filesystem::path, uint64_t>>& parts,
                                        ArchiveUse use);
// An in-place extraction of a first volume that cannot be written fails with
// ArchiveReadOnly before anything is changed.
Result<VolumeSet> open_volume_set(VolumeList volumes, ArchiveUse use);

std::vector<std::pair<std::filesystem::path, uint64_t>> volume_parts(const VolumeSet& set);
// Length of the joined stream still on disk, for a set only ever cut from its end.
Result<uint64_t> measure_volume_set(const VolumeSet& set);
Result<uint64_t> measure_volume_set(const VolumeList& volumes);
// The first volume with more than one hard link; callers word the refusal.
std::optional<std::filesystem::path> find_multiply_linked_volume(const VolumeSet& set);
const std::filesystem::path& first_volume_path(const VolumeSet& set);

// Refuses with "{} is in use by another program or Vantrel process" (the
// volume's path) when another process holds a volume of the list open.
// Volumes no longer on disk are passed over.
Status refuse_volumes_in_use(const VolumeList& volumes);

}  // namespace vantrel
