// Verifications under the console's progress displays: every entry decoded
// under a "Verifying" bar, and the volumes checked against their SFV list
// under the reading display.
#pragma once

#include "core/archive/storage/volume_set.h"
#include "core/engine/archive_plan.h"
#include "core/result.h"

#include <filesystem>
#include <optional>

namespace vantrel::cli {

// Fails with "the archive is damaged; no files were extracted" over the
// engine's error, whose kind decides the status.
Status verify_with_progress(const ArchivePlan& plan);

// The SFV list's path when the volumes matched it; none without a list.
// Stops once PAUSE is set.
Result<std::optional<std::filesystem::path>> verify_sfv_with_progress(VolumeSet& volumes);

}  // namespace vantrel::cli
