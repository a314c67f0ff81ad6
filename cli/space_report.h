// The space plan as the console shows it before an extraction modifies
// anything, and the confirmation that the archive may be removed.
#pragma once

#include "core/engine/archive_plan.h"
#include "core/journal/journal_record.h"
#include "core/result.h"

#include <cstdint>
#include <filesystem>
#include <string>

namespace vantrel::cli {

// "1 entry", "2 entries".
std::string entries_text(uint64_t count);

// Every entry of every part.
uint64_t plan_entry_count(const ArchivePlan& plan);

// Prints the plan on standard output (the misfit verdict even under
// --quiet) and returns whether it fits; `journal` is given on a resume.
Result<bool> print_space_plan(ArchivePlan& plan, const std::filesystem::path& destination, const Journal* journal,
                              uint64_t keep_free, bool keep);

// Asks on the terminal whether the archive may be removed during extraction.
Status confirm_extraction(const std::string& display_name, const std::filesystem::path& destination);

}  // namespace vantrel::cli
