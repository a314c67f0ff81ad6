// Restore: a partly extracted archive becomes a standard archive again that
// holds exactly the entries not yet extracted. The new index is written only
// at or after the committed length, every byte it overwrites below is saved in
// the journal first, and the archive is listed afresh before the journal goes;
// a listing that differs undoes the writes. Files already extracted stay.
#pragma once

#include "core/engine/plan_types.h"
#include "core/journal/journal_paths.h"
#include "core/journal/journal_record.h"
#include "core/archive/storage/volume_reader.h"
#include "core/result.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

// What the restored archive is checked against, one per entry.
struct EntrySummary {
    std::filesystem::path path;
    EntryKind kind;
    uint64_t size = 0;
    bool operator==(const EntrySummary&) const = default;
};

struct RestoreOutcome {
    std::filesystem::path archive;      // the first volume
    std::filesystem::path destination;  // as the journal records it
    std::string format;                 // empty when no plan was made
    uint64_t entries = 0;               // entries not yet extracted
    uint64_t kept_replaced = 0;         // files left in the replaced folder
    bool discarded = false;             // only the progress of a kept archive was dropped
    // Of kept_replaced, the ones left because the file at their path was
    // changed after the job wrote it (relative paths): both copies stay.
    std::vector<std::filesystem::path> changed = {};
};

// The console's restore command and the windowed program's restore job.
// `destination` is only checked against the journal's.
Result<RestoreOutcome> restore_archive(const std::filesystem::path& archive,
                                       const std::optional<std::filesystem::path>& destination);

// Refuses a journal whose archive restore cannot or need not rebuild, with
// what to run instead; nothing is modified. Advice asks it before offering restore.
Status check_restorable(const Journal& journal, const std::filesystem::path& archive);

// The restore of an extraction that kept the archive: its progress is dropped.
Result<RestoreOutcome> discard_kept_extraction(Journal journal, std::shared_ptr<const SavedTail> tail,
                                               const JournalPaths& paths);

// Whether a file of the user's may go back over the file extracted at its
// path (given relative to the destination): the archive can give that one
// again, and it is still what the job wrote.
using MayReplace = std::function<bool(const std::filesystem::path& relative)>;
inline bool always_replace(const std::filesystem::path&) { return true; }
inline bool never_replace(const std::filesystem::path&) { return false; }

// Moves the files an extraction moved aside back where they were; returns how
// many stay in the replaced folder. Every file is tried: the first failure to
// move one is returned once the others were tried.
Result<uint64_t> put_back_replaced_files(Journal& journal, const std::filesystem::path& journal_path,
                                         const MayReplace& may_replace);

// A new file (no link followed), all bytes written and flushed.
Status write_new_file(const std::filesystem::path& path, std::span<const std::byte> bytes);

// Every entry of the archive opened afresh without a journal, sorted by path.
Result<std::vector<EntrySummary>> list_archive_entries(const std::filesystem::path& archive);

// Sorts by path, component by component, keeping the order of equal paths.
void sort_entry_summaries(std::vector<EntrySummary>& entries);

// A missing password becomes the advice to extract with it; `action` is
// "restored" or "discarded". Other errors pass unchanged.
EngineError restore_password_error(const std::filesystem::path& archive, EngineError error,
                                   std::string_view action);

}  // namespace vantrel
