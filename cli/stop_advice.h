// What the console says after the error of an extraction that stopped with
// its progress saved: how to go on. Damaged data cannot be resumed past, so
// that advice points to restore.
#pragma once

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
};

// The damage an extraction error reports, with the entry its "extracting '…'"
// context names; none when the error is not damage.
std::optional<DamagedAt> damage_in(const EngineError& error);

// "{archive} is damaged at '{entry}', so …": the line that replaces the resume
// advice. A changed compressed tar is not pointed to restore: what can
// succeed is said instead, or, once its front is released, what is left.
std::string damaged_archive_text(const std::filesystem::path& archive, const DamagedAt& damage);

// The line after the error line (without its newline): the damaged-archive
// text, none when the error's own text says that progress is saved (a full
// disk), else "Progress is saved. Run the same command to resume."
std::optional<std::string> saved_progress_advice(const EngineError& error, const std::filesystem::path& archive,
                                                 bool released = false);

// The line after a paused extraction (without its newline): what the journal
// keeps, and what a resume writes again when the pause came inside a batch.
std::string paused_extraction_text(uint64_t saved, uint64_t redone);

}  // namespace vantrel::cli
