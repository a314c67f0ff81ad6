// The flush of a batch: its files are written and renamed into place without
// a flush of each, and reach the disk together before the batch is committed.
#pragma once

#include "core/engine/plan_types.h"
#include "core/result.h"

#include <cstddef>
#include <filesystem>
#include <vector>

namespace vantrel {

// From this many files on, one syncfs of the destination's file system costs
// less than a flush of each file (each ends in a flush of the drive's cache).
inline constexpr size_t whole_file_system_flush_files = 64;

// Flushes the file entries of parts [first, end) at their final paths. A file
// that is missing or no longer a regular file is passed over: the check before
// the commit reports it with its own message.
Status flush_batch_files(const std::vector<Part>& parts, size_t first, size_t end,
                         const std::filesystem::path& output);

}  // namespace vantrel
