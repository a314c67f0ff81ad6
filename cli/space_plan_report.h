// The disk-space plan as the console prints it before an extraction and for
// check: what the archive is, what the extraction needs, whether it fits.
#pragma once

#include "core/engine/archive_plan.h"
#include "core/journal/journal_record.h"
#include "core/result.h"

#include <cstdint>
#include <filesystem>

namespace vantrel::cli {

// Prints the plan on standard output and returns whether it fits; a misfit
// is reported here (also under --quiet) and is not an error.
Result<bool> print_space_plan(ArchivePlan& plan, const std::filesystem::path& destination, const Journal* journal,
                              uint64_t keep_free, bool keep);

}  // namespace vantrel::cli
