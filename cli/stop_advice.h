// What the console says after the error of an extraction that stopped with
// its progress saved: how to go on. Damaged data cannot be resumed past, so
// that advice points to restore.
#pragma once

#include "core/engine/driver.h"
#include "core/error.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace vantrel::cli {

// Where damage stopped an extraction. `entry` is empty when the error names none.
struct DamagedAt {
    std::string entry;
    // A compressed tar that changed after it was checked: restore, which
    // reads it again, cannot rebuild it either.
    bool changed_stream = false;
    // Its front is already released.
    bool released = false;
    // No commit holds anything yet: the archive is as it was, with nothing for restore to rebuild.
    bool nothing_saved = false;
};

// The damage an extraction error reports, with the entry its "extracting '…'"
// context names; none when the error is not damage.
std::optional<DamagedAt> damage_in(const EngineError& error);

// The damage an extraction error reports, marked with what the stop left.
std::optional<DamagedAt> stop_damage(const EngineError& error, const StopPoint& stop, bool released);

// "{archive} is damaged at '{entry}', so …": the line that replaces the resume
// advice. A changed compressed tar, or an archive of which nothing was
// committed, is not pointed to restore: what can succeed is said instead, or,
// once its front is released, what is left.
std::string damaged_archive_text(const std::filesystem::path& archive, const DamagedAt& damage);

// What a stopped run leaves and how to go on: "Progress is saved. Run the same
// command to resume." where a commit holds everything written, the sizes kept
// and written again otherwise, and a start from the beginning when nothing
// was committed.
std::string stop_point_text(const StopPoint& stop);

// The line after the error line (without its newline): the damaged-archive
// text, none when the error's own text says what is saved (a full disk), else
// `stop_point_text`.
std::optional<std::string> saved_progress_advice(const EngineError& error, const std::filesystem::path& archive,
                                                 const StopPoint& stop, bool released = false);

// The line after a paused extraction (without its newline).
std::string paused_extraction_text(const StopPoint& stop);

}  // namespace vantrel::cli
