// Planning a compressed tar: one walk over the whole stream collects every
// entry for the plan's single part and measures the disk space the
// extraction needs, also at its worst moment when compressed bytes are
// released as the walk goes.
#pragma once

#include "core/archive/tar_stream.h"
#include "core/engine/plan_types.h"
#include "core/journal/resume_record.h"
#include "core/result.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vantrel {

struct TarPlan {
    std::vector<PlanEntry> entries;  // in tar order
    StreamSpace space;
};

// The compression's open_walker.
using TarWalkerFactory = std::function<Result<std::unique_ptr<TarWalker>>(const std::optional<Resume>& resume)>;

// Walks the stream from its start, or from the journal's point. The walk's
// errors come back unchanged; callers add their own context.
Result<TarPlan> plan_tar_stream(const TarWalkerFactory& open_walker, const std::optional<Resume>& resume);

// Gives every hard link the size of the file its target names (the last file
// of that path in tar order), or 0 when no file has that path.
void size_hard_links(std::vector<PlanEntry*> entries);

}  // namespace vantrel
