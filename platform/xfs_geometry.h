// What an XFS file system takes for each file it makes, read from its
// geometry (XFS_IOC_FSGEOMETRY).
#pragma once

#include "core/result.h"

#include <cstdint>
#include <filesystem>

namespace vantrel::platform {

// The size of one inode of the XFS file system that holds `path` (or its
// nearest existing folder); an error on any other file system.
Result<uint64_t> xfs_inode_size(const std::filesystem::path& path);

}  // namespace vantrel::platform
