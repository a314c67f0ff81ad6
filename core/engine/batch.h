// One batch of the part loop: consecutive parts that fit the free space above
// the reserve, decoded (in parallel unless the reader reads in one pass),
// written, then committed and released together.
#pragma once

#include "core/engine/driver.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

namespace vantrel {

// End (excluded) of the batch that begins with part `first`: at most
// max_batch_parts parts, and beyond the first only while what they take on
// disk (`costs`, one a part) fits `budget`.
size_t batch_end(const std::vector<uint64_t>& costs, size_t first, uint64_t budget);

// What the commit after parts [first, end) needs beyond the parts: the
// journal as it stands, with the links those parts add, written beside the old one.
uint64_t batch_commit_room(const ExtractRequest& request, const DiskUnits& disk, size_t first, size_t end);

// Consecutive parts [begin, end) that one worker decodes with one sink and
// one archive reader.
struct PartRun {
    size_t begin = 0;
    size_t end = 0;
    bool operator==(const PartRun&) const = default;
};

// Divides parts [first, end) into runs for the pool: a few runs per processor,
// each of about equal rounded data and at most an equal share of the parts, so
// that small parts share a buffer and an open archive while a large part is a
// run of its own and the runs still spread over every worker.
std::vector<PartRun> batch_runs(const std::vector<Part>& parts, size_t first, size_t end, unsigned processors);

// Writes and commits the batch that begins with part `first`; `next` becomes its end.
Result<StepEnd> extract_batch(ExtractRequest& request, const RunCosts& costs, size_t first,
                              const std::filesystem::path& output, size_t& next);

}  // namespace vantrel
