// File-level space operations under the archive changes: releasing a byte
// range (hole punching), cutting, allocated size, and durable writes.
#pragma once

#include "core/result.h"
#include "platform/file.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

namespace vantrel {

// Releases the whole release units inside [offset, offset + length): true when
// released (also when no whole unit lies inside), false when the file system
// cannot release ranges (EOPNOTSUPP), or an I/O error.
Result<bool> release_file_range(platform::File& file, uint64_t offset, uint64_t length);
// f_frsize * 16 of the file system holding path; 65536 when unknown; never below 4096.
uint64_t release_unit(const std::filesystem::path& path);
Status truncate_file(platform::File& file, uint64_t length);
// Bytes the file occupies on disk (st_blocks * 512).
Result<uint64_t> allocated_size(const std::filesystem::path& path);
// Identifies the file system holding path's canonical form; none when the path
// cannot be resolved. Two paths lie on one file system exactly when their roots are equal.
std::optional<std::string> volume_root(const std::filesystem::path& path);
// Writes all bytes at offset, then fsync.
Status write_at_synced(platform::File& file, uint64_t offset, std::span<const std::byte> bytes);

}  // namespace vantrel
