// Which files at the entries' output paths are this job's own. A run names
// its outputs before the commit that records them, so after a crash or a
// pause the next run finds finished outputs that no journal lists. Those can
// only lie in the parts one batch holds, and each still has what the job gave
// it: the entry's size and, where the archive records one, its last-write
// time. Anything else at an entry's output path is the user's: a resumed run
// treats it as a new extraction treats an existing file, and neither a
// resumed run nor restore removes it.
#pragma once

#include "core/engine/archive_plan.h"
#include "core/engine/replaced_files.h"
#include "core/journal/journal_paths.h"
#include "core/journal/journal_record.h"
#include "core/result.h"

#include <sys/stat.h>

#include <filesystem>
#include <span>
#include <vector>

namespace vantrel {

// Whether `st` describes a plain file with the size and last-write time the
// job gives the output of `entry`. A time within two seconds counts: some
// file systems keep only that much of it.
bool holds_extracted_output(const PlanEntry& entry, const struct stat& st);

// Whether the parts before `part` may all have been written by the batch
// that held `part` (the plan's first part is the first not committed).
bool within_uncommitted_batch(size_t part);

// A resumed plan's entries still to extract whose output path holds
// something that is not the job's own (no plain folder), as relative paths in
// plan order. Empty while the journal says the user's existing files are
// still to be moved aside: the driver moves those first.
std::vector<std::filesystem::path> user_files_at_outputs(const ArchivePlan& plan,
                                                         const std::filesystem::path& destination);

// Sets the user's files at the outputs of a resumed plan aside as a new
// extraction's decision does: each goes into the replaced folder, to be
// deleted when the extraction completes, put back over the archive's copy
// (`keep`), or kept beside it (`both`); restore puts them back. The journal
// records the decision before anything moves.
Status set_user_files_aside(const ArchivePlan& plan, Journal& journal, const JournalPaths& paths,
                            std::span<const std::filesystem::path> files, const ReplacedFiles& decision);

}  // namespace vantrel
