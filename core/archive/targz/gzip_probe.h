// The start of a gzip stream's decompressed data, for format detection to
// tell a tar.gz from other gzip files.
#pragma once

#include "core/archive/storage/volume_set.h"
#include "core/result.h"

#include <cstddef>
#include <string>

namespace vantrel {

// Up to `limit` decompressed bytes of the gzip stream at the start of the set;
// fewer only when the stream ends. Damage within them is an error.
Result<std::string> gzip_stream_prefix(const VolumeSet& set, size_t limit);

}  // namespace vantrel
