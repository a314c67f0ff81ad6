// Refusals a new extraction meets before anything is modified: an archive
// that cannot be extracted in place, and files already at the destination.
#pragma once

#include "core/engine/archive_plan.h"
#include "core/error.h"
#include "core/result.h"

#include <cstddef>
#include <filesystem>
#include <string>

namespace vantrel::cli {

// Refuses, unless the archive is kept, an archive whose reader cannot
// extract it in place or whose volume has another hard link.
Status check_in_place_possible(const ArchivePlan& plan, bool keep);

// The refusal for `count` (at least 1) files already at the destination,
// naming the first one (relative to the destination).
EngineError describe_existing_files(const std::filesystem::path& destination, const std::filesystem::path& first,
                                    size_t count);

// "1 existing file", "3 existing files".
std::string existing_files_text(size_t count);

}  // namespace vantrel::cli
