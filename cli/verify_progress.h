// Verifying every entry of an archive by decoding it, under a "Verifying" bar.
#pragma once

#include "core/engine/archive_plan.h"
#include "core/result.h"

namespace vantrel::cli {

// A failure carries "the archive is damaged; no files were extracted" on top
// of the engine's error, whose kind decides the status.
Status verify_with_progress(const ArchivePlan& plan);

}  // namespace vantrel::cli
