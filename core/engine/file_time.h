// Archive times (FILETIME: 100 ns ticks since 1601-01-01 UTC) as Unix times.
#pragma once

#include "core/engine/plan_types.h"
#include "core/journal/folders_file.h"

#include <time.h>

namespace vantrel {

// Seconds and nanoseconds since 1970-01-01 UTC; times before 1970 get negative
// seconds with the nanoseconds counted forward (always 0 to 999999999).
FolderTime unix_time_of(FileTime time);

struct timespec timespec_of(FileTime time);

// A Unix time as FILETIME ticks; times before 1601 become 0.
FileTime file_time_of(const struct timespec& time);

}  // namespace vantrel
