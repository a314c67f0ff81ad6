// One large stored or deflated file entry written alone, with resume points
// inside it: each point flushes the file, commits the journal and only then
// releases the archive bytes before it, so the entry never needs its output
// and its archive data on the disk side by side, and a stop resumes there.
#pragma once

#include "core/archive/format.h"
#include "core/engine/driver.h"
#include "core/result.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>

namespace vantrel {

// How often points are sought and how little free space writing on without
// one may leave.
struct EntryPointSpacing {
    uint64_t point_every = 0x10000000;
    uint64_t min_space_without_point = 0x200000;
};

// Takes part `index` down this road when the journal resumes inside it (any
// other part the journal names cannot be resumed: an error) or when it is one
// releasable entry too large for the free space. None when the part is left
// to the batches.
Result<std::optional<StepEnd>> extract_large_entry_if_due(ExtractRequest& request, const RunCosts& costs, size_t index,
                                                          const std::filesystem::path& output, bool same_volume);

// Writes part `index` (one file entry whose data is `range`) from the plan's
// resume point or its start, then commits and cuts it.
Result<StepEnd> extract_entry_with_points(ExtractRequest& request, size_t index, const StoredRange& range,
                                          const std::filesystem::path& output, bool same_volume,
                                          EntryPointSpacing spacing = {});

}  // namespace vantrel
