// What a stopped extraction leaves: whether a commit holds anything, what it
// keeps and what a resume writes again. Read from a run's own counts, or from
// the journal alone where the stop came outside the extraction step.
#pragma once

#include "core/journal/journal_paths.h"
#include "core/journal/journal_record.h"

#include <cstdint>
#include <optional>

namespace vantrel {

struct StopPoint {
    uint64_t saved = 0;   // entry bytes a resumed run need not write again
    uint64_t redone = 0;  // bytes written after the last commit, which a resumed run writes again
    // A commit holds something, with or without data: the archive may be cut.
    bool committed = false;
    // This run's own commits hold something: without one, the archive is as
    // the run found it, whatever an earlier run saved.
    bool committed_by_run = false;
    // Nothing is committed: the next run starts again from the beginning.
    bool restarts() const { return !committed; }
};

// True once a commit cut the archive, took a resume point or finished it:
// the journal then no longer describes the archive as it was.
bool journal_holds_commit(const Journal& journal);

// The stop point a journal describes for a stop before anything was written
// (`redone` 0, `saved` uncounted), none when there is no journal; a journal
// that cannot be read counts as holding a commit, since it may.
std::optional<StopPoint> journal_stop_point(const JournalPaths& paths);

}  // namespace vantrel
