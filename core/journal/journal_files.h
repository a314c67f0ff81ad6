// The journal files beside an archive's first volume: the journal, the saved
// tail, the folders file and the split-ZIP marker. Their creation at the start
// of an extraction, every commit, the checked loading on resume, and removal.
#pragma once

#include "core/archive/storage/volume_reader.h"
#include "core/archive/storage/volume_set.h"
#include "core/journal/folders_file.h"
#include "core/journal/journal_paths.h"
#include "core/journal/journal_record.h"
#include "core/result.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vantrel {

// The format number that marks a split-ZIP marker; never a journal's.
inline constexpr uint32_t kSplitZipMarkerFormat = 1000;

// What starting an extraction hands to create_journal_files.
struct JournalStart {
    std::filesystem::path output;
    std::vector<std::string> case_folders;
    std::vector<Folder> folders;
    std::optional<Replace> replace;
    std::optional<std::vector<std::string>> only;
    std::string format;
    uint64_t tail_start = 0;
    uint64_t total_size = 0;
    bool keep = false;
    bool case_beyond_ascii = false;
    bool unix_zip_names = false;
    bool host_zip_names = false;
};

struct LoadedJournal {
    Journal journal;
    std::shared_ptr<const SavedTail> tail;
};

// Writes the marker (split ZIP opened from .z01 only), the tail, the folders
// file (when there are folders) and last the journal. Every text is built
// first, so a path that cannot be stored fails before any file is written.
Result<Journal> create_journal_files(const JournalPaths& paths, const VolumeSet& set, JournalStart start);

// Commits the journal: the whole record, replacing the file.
Status save_journal(const Journal& journal, const JournalPaths& paths);

// Reads the journal and its tail and checks them against each other and
// against the archive's name; modifies nothing. A done journal whose tail is
// gone loads without it (a null tail): only its clean-up is left.
Result<LoadedJournal> load_journal(const JournalPaths& paths);

// The journal belongs to this archive and records nothing outside it.
Status check_journal_parts(const Journal& journal, const JournalPaths& paths);

bool is_split_zip_marker(const std::filesystem::path& path);
// Refuses when the marker path holds the journal of an extraction that opened
// the .zip part on its own.
Status check_marker_conflict(const JournalPaths& paths);
// Deletes the marker; a file there that is not a marker is never deleted.
Status remove_split_zip_marker(const JournalPaths& paths);
// Deletes a file; one that is not there counts as removed ("removing {}" otherwise).
Status remove_if_present(const std::filesystem::path& path);
// The journal's files under the names they are written under before their
// rename, where a crash left any.
std::vector<std::filesystem::path> aside_files_present(const JournalPaths& paths);
// The tail, the folders file, those aside files, the marker, the outputs
// record, then the journal.
Status remove_journal_files(const JournalPaths& paths);

// What a clean-up interrupted before the journal's removal came last leaves:
// a tail or folders file, with neither the archive's first volume nor the
// journal there. Removes them (and the marker and outputs record) and returns
// true; returns false, modifying nothing, in any other situation.
Result<bool> remove_completed_leftovers(const JournalPaths& paths);

}  // namespace vantrel
