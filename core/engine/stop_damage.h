// Where damage stopped an extraction and what can follow: the console and the
// windows choose their advice from this one reading of the error and the stop.
#pragma once

#include "core/engine/job_remains.h"
#include "core/engine/stop_point.h"
#include "core/error.h"
#include "core/journal/journal_paths.h"

#include <cstdint>
#include <optional>
#include <string>

namespace vantrel {

// What is true after damage stopped an extraction, one case each.
enum class DamageAdvice : uint8_t {
    Restore,           // a commit holds progress: restore turns the rest back into an archive
    AsItWas,           // nothing committed: the archive is as it was
    ChangedKept,       // a compressed tar changed after its check; nothing of it released
    ChangedReleased,   // the same, with its front already released
    ChangedUnchecked,  // it changed where it carries no checksums: a rerun would not notice
    Stranded,          // a commit holds progress that restore's check refuses: the job can only be ended
    Kept,              // a commit holds progress of an extraction that kept the archive whole: restore ends it
};

struct DamagedAt {
    std::string entry;  // empty when the error names none
    DamageAdvice advice = DamageAdvice::Restore;
    std::optional<JobRemains> remains = {};  // with AsItWas, Stranded and Kept, once settled (settle_damage_stop)
};

// The damage an extraction error reports, with the entry it names; none when
// the error is not damage. `released`:
// the journal's resume point lies inside a compressed tar whose front may be released.
std::optional<DamagedAt> stop_damage(const EngineError& error, const StopPoint& stop, bool released);

// Whether the journal holds a point inside a compressed tar with the archive
// not kept: the compressed bytes before it may be released.
bool stream_front_released(const JournalPaths& paths);

// A stop whose cause is the lack of space: a full disk, or a part that does not fit.
bool is_space_shortage(const EngineError& error);

}  // namespace vantrel
