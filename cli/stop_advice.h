// What the console says after the error of an extraction that stopped with
// its progress saved: how to go on. Damaged data cannot be resumed past, so
// that advice points to restore.
#pragma once

#include "core/engine/driver.h"
#include "core/engine/stop_damage.h"
#include "core/error.h"

#include <fmt/format.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace vantrel::cli {

// "{archive} is damaged at '{entry}', so …": the line that replaces the resume
// advice. A changed compressed tar, or an archive of which nothing was
// committed, is not pointed to restore: what can succeed is said instead, or,
// once its front is released, what is left.
std::string damaged_archive_text(const std::filesystem::path& archive, const DamagedAt& damage);

// The status of an extraction that stopped on `error`: 5 for a password, 4
// for damage (as a test of the archive gives), 3 for a lack of space before
// this run's first commit (the archive as the run found it), else 1.
uint8_t stopped_extraction_status(const EngineError& error, const StopPoint& stop);

// What a stopped run leaves and how to go on: "Progress is saved. Run the same
// command to resume." where a commit holds everything written, the sizes kept
// and written again otherwise, and a start from the beginning when nothing
// was committed.
std::string stop_point_text(const StopPoint& stop);

// The same text appended to `out`, within its own storage: told without an
// allocation when memory is what ran out.
void stop_point_text_to(fmt::memory_buffer& out, const StopPoint& stop);

// The line after the error line (without its newline): the damaged-archive
// text, none when the error's own text says what is saved (a full disk), else
// `stop_point_text`.
std::optional<std::string> saved_progress_advice(const EngineError& error, const std::filesystem::path& archive,
                                                 const StopPoint& stop, bool released = false);

// The same, with the damage already read and settled (`settle_damage_stop`).
std::optional<std::string> saved_progress_advice(const EngineError& error, const std::filesystem::path& archive,
                                                 const StopPoint& stop, const std::optional<DamagedAt>& damage);

// The line after a paused extraction (without its newline).
std::string paused_extraction_text(const StopPoint& stop);

}  // namespace vantrel::cli
