// Archive creation: refuses what cannot be made before the disk is touched,
// walks the sources, writes the archive and removes it again on failure.
#pragma once

#include "core/result.h"
#include "pack/pack_types.h"

#include <filesystem>
#include <vector>

namespace vantrel {

// A stop requested at any point before the last read fails with a Stopped
// error (recognised by its kind), whatever else went wrong meanwhile.
Result<PackSummary> create_archive(const std::vector<std::filesystem::path>& sources,
                                   const std::filesystem::path& destination, const PackOptions& options,
                                   const PackProgressCallback& progress);

}  // namespace vantrel
