// Destination checks: before anything is written, every planned entry must
// land exactly where the archive says, through no symbolic link, over no
// folder of the wrong kind, onto none of the archive's own files, and within
// the system's path limits. The checks read metadata only and modify nothing.
#pragma once

#include "core/archive/storage/volume_set.h"
#include "core/engine/case_rules.h"
#include "core/engine/plan_types.h"
#include "core/result.h"

#include <filesystem>
#include <span>

namespace vantrel {

// Longest full path, in bytes, that the system's calls take (PATH_MAX less the NUL).
inline constexpr size_t max_output_path_bytes = 4095;

// The destination, or its nearest existing ancestor, must be a folder (a link
// to a folder counts) that takes files. `omit_ending` leaves out ". Nothing
// was modified".
Status check_destination_folder(const std::filesystem::path& destination, bool omit_ending);

// Refuses a folder that is a symbolic link (the default folder next to the archive).
Status check_output_not_link(const std::filesystem::path& folder);

// Refuses a symbolic link at any folder on the way to an entry.
Status check_no_link_in_path(std::span<const Part> parts, const std::filesystem::path& destination);

// Refuses entries that would land on the archive's own volumes or journal
// files, on an existing working name, or on an object of the wrong kind.
Status check_output_conflicts(std::span<const Part> parts, const VolumeList& volumes,
                              const std::filesystem::path& destination);

// Refuses an entry whose path, or whose working name, exceeds the system's
// limits when joined to the destination.
Status check_output_path_length(std::span<const Part> parts,
                                const std::filesystem::path& destination);

// All checks for a destination chosen after planning; returns it absolute,
// the links of its nearest existing folder resolved.
Result<std::filesystem::path> check_new_destination(std::span<const Part> parts,
                                                    const VolumeList& volumes,
                                                    const CaseState& case_state,
                                                    const std::filesystem::path& destination);

}  // namespace vantrel
