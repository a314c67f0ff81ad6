// The plan of one archive's extraction: its volumes, its format reader, and
// its entries grouped into parts, ordered from the archive's end to its start
// because extraction in place works from the end. Building a plan refuses,
// before a byte is changed, every layout and every set of entry names that
// extraction in place cannot handle safely.
#pragma once

#include "core/archive/format.h"
#include "core/archive/storage/sparse_probe.h"
#include "core/archive/storage/volume_set.h"
#include "core/engine/case_rules.h"
#include "core/engine/plan_types.h"
#include "core/engine/selection.h"
#include "core/journal/resume_record.h"
#include "core/result.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

// The most bytes after the last entry that a plan saves in the tail file.
inline constexpr uint64_t max_tail_bytes = 1'000'000'000;
// The most that all entries may add up to.
inline constexpr uint64_t max_total_entry_bytes = uint64_t{1} << 62;
// The ending of the working name of a file being written.
inline constexpr std::string_view working_name_ending = ".vantrel-part";

struct ArchivePlan {
    // On a resumed run, the point inside the entry being written; its `unit`
    // is the start of the first part.
    std::optional<Resume> resume;
    // Still to extract, by start, highest first. A part occupies the bytes
    // from its start to the start of the part before it (the first part: to `length`).
    std::vector<Part> parts;
    // On a resumed run, the parts an earlier run extracted and committed.
    std::vector<Part> extracted;
    std::optional<Selection> selection;
    std::shared_ptr<VolumeSet> volumes;
    std::string_view format;
    std::unique_ptr<ArchiveFormat> reader;
    CaseState case_state;
    // Where the index region begins; it is kept in the tail file while the archive is released.
    uint64_t tail_start = 0;
    // The archive length covered: the set's length, or the journal's committed length.
    uint64_t length = 0;
    // Measured once, on first use (sparse_probe_of).
    std::optional<SparseProbe> sparse_probe;
    // Files at the output paths are this extraction's own and will be overwritten.
    bool existing_outputs_own = false;
    // ZIP names were read by a rule a journal must record (OpenedArchive's flags).
    bool names_beyond_flag_rule = false;
    bool names_beyond_unix_rule = false;
};

// The plan's probe, measured beside the archive's first volume the first time it is asked.
const SparseProbe& sparse_probe_of(ArchivePlan& plan);
// The volume set's total length (the end of its last volume).
uint64_t volume_set_length(const ArchivePlan& plan);

// Orders and checks what the classifier opened; parts at or beyond `length`
// were extracted already and go to `extracted`.
Result<ArchivePlan> check_archive_layout(std::shared_ptr<VolumeSet> volumes, OpenedArchive opened,
                                         uint64_t length);

// Discovers the set, installs the caller's progress record, opens the
// archive and checks its layout.
Result<ArchivePlan> open_and_plan_archive(const std::filesystem::path& archive, ArchiveUse use,
                                          const std::optional<std::string>& password,
                                          std::shared_ptr<ReadProgress> progress);

// The checks between the entries of a plan whose layout passed: reserved
// working names, files where folders are needed, hard links to no file; and
// records the names that differ only in case.
Status check_plan_entries(ArchivePlan& plan);

// A fresh plan: open_and_plan_archive, then check_plan_entries.
Result<ArchivePlan> plan_entries(const std::filesystem::path& archive, ArchiveUse use,
                                 const std::optional<std::string>& password,
                                 std::shared_ptr<ReadProgress> progress);

}  // namespace vantrel
