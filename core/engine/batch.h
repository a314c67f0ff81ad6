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
// max_batch_parts parts, and beyond the first only while the rounded sizes fit `budget`.
size_t batch_end(const std::vector<Part>& parts, size_t first, uint64_t budget);

// Writes and commits the batch that begins with part `first`; `next` becomes its end.
Result<StepEnd> extract_batch(ExtractRequest& request, size_t first, const std::filesystem::path& output,
                              size_t& next);

}  // namespace vantrel
