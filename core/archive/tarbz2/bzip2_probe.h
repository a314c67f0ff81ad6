// The start of a bzip2 archive's decompressed data, read through the block
// reader from offset 0, for format detection to tell a tar.bz2 from other
// bzip2 files.
#pragma once

#include "core/archive/storage/volume_set.h"
#include "core/result.h"

#include <cstddef>
#include <string>

namespace vantrel {

// Up to `limit` decompressed bytes from the start of the set (no saved tail);
// fewer only when the data ends. The reader's errors come back unchanged.
Result<std::string> bzip2_stream_prefix(const VolumeSet& set, size_t limit);

}  // namespace vantrel
