// Decoding every entry of a plan without writing anything, to find the
// entries whose data is damaged.
#pragma once

#include "core/engine/archive_plan.h"
#include "core/result.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>

namespace vantrel {

// Called with the bytes decoded since the last call, from several threads at once.
using TestProgress = std::function<void(uint64_t bytes)>;

// The decoder threads of each part's stream opener: the processors shared out
// among the parts, at least 1.
uint32_t threads_per_part(size_t parts, unsigned processors);

// Decodes every part once; a failing part does not stop the others. Fails
// with a Damaged error "N damaged:" listing the first ten failures, or with
// a Paused error soon after `stop` (when given) becomes non-zero.
Status test_entries(const ArchivePlan& plan, const TestProgress& progress,
                    const std::atomic<uint8_t>* stop = nullptr);

}  // namespace vantrel
