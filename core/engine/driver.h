// The extraction driver: runs one in-place extraction to its end, to a pause
// or to an error. Parts are taken from the archive's end; consecutive parts
// are written as a batch and moved into place, its files flushed (those of a
// batch of many files together, after their renames) and its folders synced,
// then the journal is committed, and only then is the archive cut at the
// batch's lowest part, so a stop anywhere resumes from the last commit. Until
// its commit a batch counts as not written: a resumed run writes all of it
// again, whatever of it reached the disk.
#pragma once

#include "core/engine/archive_plan.h"
#include "core/engine/disk_use.h"
#include "core/engine/new_folders.h"
#include "core/engine/output_file.h"
#include "core/engine/stop_point.h"
#include "core/journal/journal_paths.h"
#include "core/journal/journal_record.h"
#include "core/result.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vantrel {

// The rounding unit of every space figure.
inline constexpr uint64_t space_unit = 4096;
// The smallest byte budget of a batch.
inline constexpr uint64_t min_batch_budget = 0x80000000;
// The most parts written between two commits.
inline constexpr size_t max_batch_parts = 512;
// Added to twice the probe size to cap a need while archive ranges are released.
inline constexpr uint64_t release_need_slack = 0x10100000;

struct ExtractRequest {
    ArchivePlan plan;
    Journal journal;  // as prepared or loaded; changed and committed by the driver
    JournalPaths paths;
    // Borrowed from the caller; not 0 means stop at the next check.
    const std::atomic<uint8_t>* pause = nullptr;
    ProgressCallback on_progress;
    // Archive bytes still holding data after a release; called on the driver's thread.
    std::function<void(uint64_t)> on_archive_left;
    // Free space on the destination's drive that is never counted as available.
    uint64_t keep_free = 0;
    // The journal was made for this run: no earlier run of the job wrote anything.
    bool job_begins = false;
};

// The destination's units, and the most each part takes there while its
// batch is written, as the plan counts it (part_disk_costs); the driver
// measures them when it starts.
struct RunCosts {
    DiskUnits disk;
    std::vector<uint64_t> parts;
    std::vector<uint64_t> part_inodes;  // one a part, as part_disk_costs counts them
};

struct ExtractCompleted {
    std::optional<std::string> warning;
};
// A stopped run leaves a StopPoint: a batch stopped before its commit counts as not written.
struct ExtractPaused : StopPoint {};

struct ExtractResult {
    using Value = std::variant<ExtractCompleted, ExtractPaused, EngineError>;
    ExtractResult(Value ended, StopPoint at = {}) : value(std::move(ended)), failed_at(at) {}

    Value value;
    StopPoint failed_at;  // for an error: what the journal keeps and what a resume writes again
    // Before any commit: the outermost folders missing when the run began, so
    // that ending the job removes only folders it made (outermost_missing_folders).
    RunNewFolders new_folders;
    // The run stopped before it wrote or moved anything, and the journal files
    // of a job it began went with it: nothing was modified.
    bool untouched = false;

    bool completed() const { return std::holds_alternative<ExtractCompleted>(value); }
    bool paused() const { return std::holds_alternative<ExtractPaused>(value); }
    const EngineError* error() const { return std::get_if<EngineError>(&value); }
};

ExtractResult extract_in_place(ExtractRequest request);

// How a step of the part loop ended when it did not fail.
enum class StepEnd { Done, Paused };

// Free space at `output` above the request's reserve (0 when below it).
Result<uint64_t> space_above_reserve(const ExtractRequest& request, const std::filesystem::path& output);

// Fails with the not-enough-space message when `need` (rounded up to 4096,
// capped while releasing when `capped` is 1) exceeds the free space above the reserve.
Status ensure_space_for_next_part(const ExtractRequest& request, const std::filesystem::path& output,
                                  std::string_view what, uint64_t need, uint64_t capped, uint64_t probe_size);

// After parts [first, end) are written: checks their files, syncs their
// folders (unless `folders_on_disk`: the caller has just flushed the
// destination's whole file system), commits the journal and then, unless the
// archive is kept, cuts the archive at the start of part end - 1. Before the
// last commit it also checks that what earlier runs extracted is still there.
Status shrink_archive(ExtractRequest& request, size_t first, size_t end, std::vector<Link> links,
                      const std::filesystem::path& output, bool folders_on_disk = false);

// Every folder from the entry's parent up to the destination: syncing them
// before a commit makes the batch's renames and creations survive a crash.
void add_entry_folders(const PlanEntry& entry, const std::filesystem::path& output,
                       std::set<std::filesystem::path>& folders);
Status sync_folders(const std::set<std::filesystem::path>& folders);

// "'path'" for a part of one entry, else "the next block of N files".
std::string describe_part(const Part& part);
std::string describe_batch(const std::vector<Part>& parts, size_t first, size_t end);

// Logical processors this process may run on (at least 1), fewer where its
// address-space limit leaves room for fewer threads.
unsigned logical_processors();

}  // namespace vantrel
