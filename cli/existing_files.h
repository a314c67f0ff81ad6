// The refusal of a new extraction whose destination already holds files
// that the archive also has.
#pragma once

#include "core/error.h"

#include <cstddef>
#include <filesystem>

namespace vantrel::cli {

// For `count` (at least 1) existing files, naming the first one (relative
// to the destination).
EngineError describe_existing_files(const std::filesystem::path& destination, const std::filesystem::path& first,
                                    size_t count);

}  // namespace vantrel::cli
