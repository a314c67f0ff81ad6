// Whether an archive may be extracted in place at all, asked before a new
// extraction that removes it.
#pragma once

#include "core/engine/archive_plan.h"
#include "core/result.h"

namespace vantrel::cli {

// Refuses, unless the archive is kept, a format the reader cannot release
// safely or a volume that another hard link would lose with it.
Status check_in_place_possible(const ArchivePlan& plan, bool keep);

}  // namespace vantrel::cli
