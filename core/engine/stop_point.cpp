#include "core/engine/stop_point.h"

#include "core/journal/journal_files.h"
#include "platform/fs.h"

namespace vantrel {

bool journal_holds_commit(const Journal& journal) {
    uint64_t recorded = 0;
    for (const JournalPart& part : journal.parts) recorded += part.size;
    return journal.done || journal.resume.has_value() || journal.committed_len < recorded;
}

std::optional<StopPoint> journal_stop_point(const JournalPaths& paths) {
    if (!platform::lstat_path(paths.journal).ok()) return std::nullopt;
    Result<LoadedJournal> loaded = load_journal(paths);
    if (!loaded) return StopPoint{0, 0, true};
    // Nothing was written since the journal's last commit; the bytes it keeps need the plan to count.
    return StopPoint{0, 0, journal_holds_commit(loaded->journal)};
}

}  // namespace vantrel
