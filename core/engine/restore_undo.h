// Undoing an interrupted restore: the archive is brought back to exactly the
// partly extracted state the rest of the journal describes. A restore writes
// only at or after the committed length and saves every byte it overwrites
// below it, so cutting the set back and writing those bytes again suffices.
#pragma once

#include "core/journal/journal_record.h"
#include "core/result.h"

#include <filesystem>

namespace vantrel {

// Takes the `restoring` record out of `journal` (whatever the outcome), undoes
// it, then rewrites the journal file without it. Until that rewrite the file
// keeps the record, so a failed or interrupted undo is repeated by the next run.
Status undo_restore_from_journal(Journal& journal, const std::filesystem::path& journal_path);

}  // namespace vantrel
