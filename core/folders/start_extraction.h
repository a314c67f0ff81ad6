// Starting an extraction: the last checks that need the user's answers, the
// SFV check, then everything that lets the extraction resume is written in
// order: the outputs record (best effort), and the journal files with the
// journal itself last. The record goes again when the journal files cannot be
// written.
#pragma once

#include "core/engine/archive_plan.h"
#include "core/engine/replaced_files.h"
#include "core/journal/folders_file.h"
#include "core/journal/journal_paths.h"
#include "core/journal/journal_record.h"
#include "core/result.h"

#include <filesystem>
#include <optional>
#include <vector>

namespace vantrel {

// The new journal of an extraction of `plan` into `destination`. Sets the
// volume set's keep flag when keeping; writes nothing before the checks pass.
Result<Journal> prepare_extraction(ArchivePlan& plan, const JournalPaths& paths, std::filesystem::path destination,
                                   bool keep, const std::optional<ReplacedFiles>& replace);

// The attribute records of the plan's folder entries that do not exist yet in
// the destination, in archive order; a repeated path keeps its first place
// and its last attributes.
std::vector<Folder> new_folder_records(const ArchivePlan& plan, const std::filesystem::path& destination);

}  // namespace vantrel
