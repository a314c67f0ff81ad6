// The end steps of an extraction, run once every file is written: links are
// created from the journal's list, replaced files are settled, folders take
// their recorded times and modes, and a finished run removes what is left of
// the archive and its journal files. Each step can be repeated after a crash;
// a rerun never writes over a file the user chose to keep.
#pragma once

#include "core/journal/journal_paths.h"
#include "core/journal/journal_record.h"
#include "core/result.h"

#include <filesystem>
#include <optional>
#include <span>
#include <string>

namespace vantrel {

// Creates one link below the destination. A hard link falls back to a copy
// of its target where the file system refuses links; whatever file is at its
// path is removed first and the new one created exclusively, so nothing is
// ever written through an existing file or link. A symbolic link is made with
// its target text verbatim and never replaces anything: only a link already
// holding that target (made by an interrupted run) is taken as done.
Status create_link(const Link& link, const std::filesystem::path& destination);

// Creates every link in order; a failure does not stop the others. Fails with
// one error listing the failed links.
Status create_links(std::span<const Link> links, const std::filesystem::path& destination);

// Links, then the replaced files; with a folders record, sets `folders_left`
// and commits the journal at `journal_path`. Does nothing when `folders_left`
// is already set. Links at keep or both paths already settled are passed over.
Status replace_existing_files(Journal& journal, const std::filesystem::path& journal_path,
                              const std::filesystem::path& destination);

// Applies the folders file's times and modes, innermost folders first. An
// unreadable folders file gives a warning, not a failure.
Result<std::optional<std::string>> apply_folder_attributes(const Journal& journal,
                                                           const std::filesystem::path& folders_path,
                                                           const std::filesystem::path& destination);

// The clean-up of an extraction whose journal says everything is written:
// the end steps above, the archive's volumes deleted unless kept, then the
// journal files. With the tail already gone only the journal files are left
// to remove. Returns the folder-attribute warning, if any.
Result<std::optional<std::string>> finish_extraction(Journal& journal, const JournalPaths& paths);

}  // namespace vantrel
