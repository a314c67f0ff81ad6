#include "core/engine/stop_damage.h"

#include "core/archive/tarxz/planned_unit_checks.h"
#include "core/engine/tar_stream_extract.h"
#include "core/journal/journal_files.h"

#include <string_view>

namespace vantrel {

namespace {

// The entry of the innermost "extracting '…'" line: the one closest to the damage.
std::string damaged_entry(const EngineError& error) {
    constexpr std::string_view opening = "extracting '";
    for (const std::string& line : error.context())
        if (line.size() > opening.size() && line.starts_with(opening) && line.back() == '\'')
            return line.substr(opening.size(), line.size() - opening.size() - 1);
    return {};
}

}  // namespace

std::optional<DamagedAt> stop_damage(const EngineError& error, const StopPoint& stop, bool released) {
    if (!error.chain_has(ErrorKind::Damaged)) return std::nullopt;
    const std::string text = error.full_text();
    DamageAdvice advice = DamageAdvice::Restore;
    if (text.find(archive_changed_text) != std::string::npos) {
        // A unit without a check of its own matched planning's decode only in
        // this run: the next one plans again from the changed bytes.
        if (text.find(unit_differs_text) != std::string::npos) advice = DamageAdvice::ChangedUnchecked;
        else advice = released ? DamageAdvice::ChangedReleased : DamageAdvice::ChangedKept;
    } else if (stop.restarts()) {
        advice = DamageAdvice::AsItWas;
    }
    return DamagedAt{damaged_entry(error), advice};
}

bool stream_front_released(const JournalPaths& paths) {
    Result<LoadedJournal> loaded = load_journal(paths);
    return loaded && !loaded->journal.keep && loaded->journal.resume && loaded->journal.resume->stream;
}

bool is_space_shortage(const EngineError& error) {
    return error.is_disk_full() || error.full_text().find("not enough disk space to continue") != std::string::npos;
}

}  // namespace vantrel
