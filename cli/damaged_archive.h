// What the console says when an extraction stops at damaged data: the saved
// progress cannot be resumed past the damage, so it points to restore.
#pragma once

#include "core/error.h"

#include <filesystem>
#include <optional>
#include <string>

namespace vantrel::cli {

// Where damage stopped an extraction. `entry` is empty when the error names none.
struct DamagedAt {
    std::string entry;
};

// The damage an extraction error reports, with the entry its "extracting '…'"
// context names; none when the error is not damage.
std::optional<DamagedAt> damage_in(const EngineError& error);

// "{archive} is damaged at '{entry}', so …": the line that replaces the resume advice.
std::string damaged_archive_text(const std::filesystem::path& archive, const DamagedAt& damage);

}  // namespace vantrel::cli
