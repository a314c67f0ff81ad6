#include "core/engine/stop_damage.h"

#include "core/journal/journal_files.h"

namespace vantrel {

std::optional<DamagedAt> stop_damage(const EngineError& error, const StopPoint& stop, bool released) {
    if (!error.chain_has(ErrorKind::Damaged)) return std::nullopt;
    DamageAdvice advice = DamageAdvice::Restore;
    if (error.marked(ErrorMark::ChangedAfterPlanning)) {
        // A unit without a check of its own matched planning's decode only in
        // this run: the next one plans again from the changed bytes.
        if (error.marked(ErrorMark::UncheckedUnit)) advice = DamageAdvice::ChangedUnchecked;
        else advice = released ? DamageAdvice::ChangedReleased : DamageAdvice::ChangedKept;
    } else if (stop.restarts()) {
        advice = DamageAdvice::AsItWas;
    } else if (released) {
        // Damage of a stream whose front is gone: nothing rebuilds it or goes past it.
        advice = DamageAdvice::ChangedReleased;
    }
    return DamagedAt{error.entry(), advice};
}

bool stream_front_released(const JournalPaths& paths) {
    Result<LoadedJournal> loaded = load_journal(paths);
    return loaded && !loaded->journal.keep && loaded->journal.resume && loaded->journal.resume->stream;
}

bool is_space_shortage(const EngineError& error) {
    return error.is_disk_full() || error.is(ErrorKind::NoSpace);
}

}  // namespace vantrel
