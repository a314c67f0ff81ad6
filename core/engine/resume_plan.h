// The plan of a resumed extraction, rebuilt from its journal: the volume set
// the journal lists, checked against what is on disk, an interrupted release
// completed, and the parts still below the committed length planned with the
// journal's selection, case records and resume point.
#pragma once

#include "core/archive/storage/volume_reader.h"
#include "core/archive/storage/volume_set.h"
#include "core/engine/archive_plan.h"
#include "core/journal/journal_record.h"
#include "core/result.h"

#include <memory>
#include <optional>
#include <string>

namespace vantrel {

// For an in-place extraction the volumes are opened for writing and an archive
// left longer than the committed length (a crash between commit and cut) is
// cut back to it; otherwise nothing on disk changes. A journal that keeps the
// archive opens it only for reading. The journal is not changed.
Result<ArchivePlan> plan_resume_from_journal(const Journal& journal, std::shared_ptr<const SavedTail> saved_tail,
                                             ArchiveUse use, const std::optional<std::string>& password,
                                             std::shared_ptr<ReadProgress> progress);

}  // namespace vantrel
