// What a file really takes of a file system, measured where statvfs cannot
// tell it (a cluster larger than the block, huge pages, indirect blocks).
#pragma once

#include "core/result.h"

#include <cstdint>
#include <filesystem>
#include <optional>

namespace vantrel::platform {

// The bytes allocated (st_blocks) to a file of `size` bytes written and
// flushed in `folder`: an unnamed file (O_TMPFILE), gone when this returns.
// It only measures, so no test fault is injected here.
Result<uint64_t> measured_allocation(const std::filesystem::path& folder, uint64_t size);

// The huge page a tmpfs mounted with huge=always or huge=within_size gives
// its files, read from its mount options, as a probe may be given a small
// page when no huge one is free at that moment; none for any other mount.
std::optional<uint64_t> tmpfs_huge_page(const std::filesystem::path& path);

}  // namespace vantrel::platform
