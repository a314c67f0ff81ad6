// The way on after damage stopped an extraction, chosen from what restore and
// a rerun would really do: restore is advised only where its own check accepts
// the journal; where neither can go on, what is left is counted; and an
// extraction that committed nothing is ended, so no journal offers a resume
// or a restore that cannot work.
#pragma once

#include "core/engine/new_folders.h"
#include "core/engine/stop_damage.h"
#include "core/error.h"
#include "core/journal/journal_paths.h"

#include <filesystem>
#include <optional>
#include <vector>

namespace vantrel {

// The damage of a stopped extraction and what follows it (`stop_damage`,
// then settled): `Restore` becomes `Kept` where the extraction kept the archive
// (restore only discards the progress there) and `Stranded` when restore would
// refuse, with the remains counted (and counted for `ChangedReleased` too); in
// these the user's files moved aside go back where their paths are free, and
// those that cannot are named. `AsItWas` ends the job: the files it moved aside
// come back, what it extracted stays, its journal files go, and so do the empty
// folders of `new_folders` (the run's, ExtractResult) and below and those the
// folders file records; the remains say what stays (a journal that could not be
// removed stays among the leftovers, an empty folder an earlier run may have
// made among the folders kept).
std::optional<DamagedAt> settle_damage_stop(const EngineError& error, const StopPoint& stop,
                                            const JournalPaths& paths, const RunNewFolders& new_folders);

// Damage that planning met while it reopened a journal whose compressed tar
// has its front released (the stream changed while the run was stopped): the
// same way out as damage met while extracting it. None for any other error.
std::optional<DamagedAt> settle_resume_planning_damage(const EngineError& error, const JournalPaths& paths);

// Whether `vantrel restore` would accept the journal at `paths`: restore's own
// check, or the discard of an extraction that kept the archive. False without
// a readable journal.
bool restore_accepts(const JournalPaths& paths);

}  // namespace vantrel
