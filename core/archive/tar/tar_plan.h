// Planning a compressed tar: one walk over the whole stream collects every
// entry for the plan's single part and measures the disk space the
// extraction needs, also at its worst moment when compressed bytes are
// released as the walk goes.
#pragma once

#include "core/archive/format.h"
#include "core/archive/storage/volume_set.h"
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
Result<TarPlan> plan_tar_stream(const ReadProgress& progress, const TarWalkerFactory& open_walker,
                                const std::optional<Resume>& resume);

// The steps every compressed tar planner shares around its walk.
// Resets the set's read progress to the bytes left from the journal's point.
void start_stream_progress(const VolumeSet& volumes, const std::optional<Resume>& resume);
// A planning failure as the planners report it: damaged unless unsupported,
// under "checking {} (nothing was changed)".
EngineError stream_planning_refusal(const VolumeSet& volumes, EngineError error);
// One part at offset 0 holding every entry in walk order; the index region
// starts at the set's end. `format_name` must outlive the plan (a literal).
OpenedArchive single_stream_archive(std::vector<PlanEntry> entries, std::string_view format_name,
                                    std::unique_ptr<ArchiveFormat> format, const VolumeSet& volumes);

// Gives every hard link the size of the file its target names (the last file
// of that path in tar order), or 0 when no file has that path.
void size_hard_links(std::vector<PlanEntry*> entries);

}  // namespace vantrel
