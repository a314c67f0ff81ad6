// Where an archive's journal files are found and made. Beside its first
// volume, as always; where that folder cannot take files (a read-only disk, a
// folder this user may not write), which only an extraction that keeps the
// archive can meet, in $XDG_STATE_HOME/Vantrel/journals/<key>/ under the names
// they would have beside it. The key is a digest of the first volume's path,
// its folder's links resolved: the same command names the same path again,
// where a device number would change with the next mount of the same disk.
#pragma once

#include "core/journal/journal_paths.h"
#include "core/result.h"

#include <filesystem>
#include <optional>

namespace vantrel {

// The paths the journal of `first_volume` (absolute, its folder resolved) has
// in the state folder rooted at `journals`.
JournalPaths state_journal_paths(const std::filesystem::path& first_volume, const std::filesystem::path& journals);

// A journal beside the archive first, then one in the state folder; with
// neither, beside the archive where its folder takes files, else the state
// folder (beside when there is no state folder).
JournalPaths locate_journal_paths(const std::filesystem::path& first_volume);

// Makes the state folders the paths lie in; nothing for paths beside the archive.
Status make_journal_folders(const JournalPaths& paths);
// Removes those folders once they are empty; never fails, leaves a folder that holds anything.
void remove_emptied_journal_folders(const JournalPaths& paths);

}  // namespace vantrel
