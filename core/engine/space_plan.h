// The disk-space plan: whether the destination can take an extraction. In
// place, each part's archive bytes come back once the part is written, so the
// need is the largest running total of what is written minus what is
// released. Running totals are signed 128-bit, so no sum overflows. Only
// plans; the driver checks again before each part.
#pragma once

#include "core/archive/format.h"
#include "core/engine/archive_plan.h"
#include "core/engine/disk_use.h"
#include "core/result.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vantrel {

// A part released as it is written may run this far beyond the data still to
// release, on top of twice the probe size.
inline constexpr uint64_t in_place_slack_bytes = 269'484'032;
// A single entry at least this large is written while its own data is released.
inline constexpr uint64_t min_released_entry_bytes = 536'870'912;

struct SpacePlan {
    uint64_t available = 0;        // free to the caller, plus space won back from own and partial outputs
    uint64_t required = 0;         // standard_need when the archive is kept, else in_place_need
    uint64_t keep_free = 0;        // the reserve asked for
    uint64_t available_after = 0;  // left when the extraction is complete
    uint64_t standard_need = 0;    // worst moment when nothing of the archive is released
    uint64_t in_place_need = 0;    // worst moment when the archive is released as it goes
    bool fits = false;
    bool keep_archive = false;
    bool fresh_start = false;  // the tail file is still to be written
    bool same_volume = false;
    bool solid_block = false;  // most of the need is one block released only when complete
    bool no_release = false;   // one compressed stream on a drive that cannot release inside a file
    // In place, the first batch (or the one stream, with no resume point far
    // enough in) holds everything: the archive goes only when the extraction ends.
    bool released_at_end = false;
    // The inodes the extraction makes, and those the disk still lets this
    // user make where it has a limit: short of them, nothing fits.
    uint64_t inodes_required = 0;
    std::optional<uint64_t> inodes_available;
    bool short_of_inodes = false;
};

struct PeakNeed {
    uint64_t peak = 0;
    __int128 final_change = 0;  // used space after the extraction minus before
};

// Up to the next multiple of 4096; the largest value when that would overflow.
uint64_t round_up_4096(uint64_t size);
// The part's entry sizes, each rounded up, summed with saturation.
uint64_t rounded_part_size(const Part& part);
// The part's entry sizes as they are, summed with saturation.
uint64_t part_entry_bytes(const Part& part);

Result<SpacePlan> estimate_space(ArchivePlan& plan, const std::filesystem::path& destination, bool resume,
                                 uint64_t keep_free, bool keep_archive);

// What the disk takes beyond the entries' data rounded to 4096. The default
// counts nothing more; estimate_space counts what the destination really uses.
struct DiskCounts {
    uint64_t unit = 1;                 // the block to which the tail file is rounded
    std::vector<PartCost> part_costs;  // one a part (part_disk_costs); empty: the rounded sizes
    uint64_t side_files = 0;           // the journal, folders file and outputs record a fresh start writes
    uint64_t commit = 0;               // room each commit needs on top of the parts (commit_room)
    uint64_t inodes = 0;               // inodes the run makes, its side files' and a commit's included
};

PeakNeed peak_space_need(ArchivePlan& plan, bool fresh_start, bool in_place, const DiskCounts& counts = {});

// The reader's stored range for the plan's part at `part`, when the
// extraction may resume inside it or release it while writing it.
std::optional<StoredRange> part_stored_range(ArchivePlan& plan, size_t part, bool in_place);

uint64_t bytes_left_to_extract(const ArchivePlan& plan);

// What the resumed entry's partly written file holds beyond what the journal
// counts as written (rounded to 4096), so its space comes back.
uint64_t partial_file_size(const ArchivePlan& plan, const std::filesystem::path& destination);

// Files (and working files) at the file entries' output paths, with their
// sizes rounded up to 4096; empty unless they are the extraction's own. A
// file at an output path itself is listed only while it is the job's
// (holds_extracted_output); the user's stays out.
std::vector<std::pair<std::filesystem::path, uint64_t>> existing_output_files(
    const ArchivePlan& plan, const std::filesystem::path& destination, bool skip_resumed);

// Why the archive cannot be extracted in place, or none.
std::optional<std::string> in_place_blocker(const ArchivePlan& plan);

// Bytes available to the caller (quotas included) on the file system that
// holds the path or its nearest existing ancestor.
Result<uint64_t> available_space(const std::filesystem::path& path);

// Whether both paths (or their nearest existing ancestors) lie on one file
// system; false when either cannot be resolved.
bool on_same_volume(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace vantrel
