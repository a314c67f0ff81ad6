// The flush of a batch of many files: they are written and renamed into place
// without a flush of each, and reach the disk together before the batch is
// committed, through one syncfs of each file system they were written to.
#pragma once

#include "core/engine/output_file.h"
#include "core/engine/plan_types.h"
#include "core/result.h"

#include <cstddef>
#include <filesystem>
#include <vector>

namespace vantrel {

// From this many files on, one syncfs costs less than a flush of each file
// (each flush ends in a flush of the drive's cache).
inline constexpr size_t batch_flush_min_files = 64;

// How the files of parts [first, end) are flushed: by batch when there are many.
FileFlush file_flush_for(const std::vector<Part>& parts, size_t first, size_t end);

// Flushes every file system that holds a folder of a file entry of parts
// [first, end): the files' data, their renames and their folders. A folder
// that is gone is passed over: the check before the commit reports its files.
Status flush_batch_files(const std::vector<Part>& parts, size_t first, size_t end,
                         const std::filesystem::path& output);

}  // namespace vantrel
