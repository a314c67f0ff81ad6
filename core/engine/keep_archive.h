// --keep-archive (or the windows' "keep the archive") given to an extraction
// that has a journal: the archive can still be kept while no commit has cut
// it, and the journal then says so for the rest of the run.
#pragma once

#include "core/journal/journal_paths.h"
#include "core/journal/journal_record.h"
#include "core/result.h"

namespace vantrel {

// Refuses when a commit already removed part of the archive.
Status check_archive_keepable(const Journal& journal);

// Switches a journal that holds no commit to keeping the archive and saves
// it; a journal that keeps it already is left as it is.
Status keep_archive_from_now(Journal& journal, const JournalPaths& paths);

}  // namespace vantrel
