// ZIP's PPMd (variant I, revision 1; method 98). Our own PPMd code is 7z's
// variant H, so this goes through libarchive's decoder: the entry's bytes are
// handed to its streaming ZIP reader behind a minimal local header.
#pragma once

#include "core/archive/codecs/byte_source.h"
#include "core/result.h"

#include <cstdint>
#include <memory>

namespace vantrel {

// Decodes `packed_size` bytes of PPMd data read from `input` (which must
// outlive the decoder) into `uncompressed_size` bytes.
Result<std::unique_ptr<ByteSource>> open_zip_ppmd_decoder(ByteSource& input, uint64_t packed_size,
                                                          uint64_t uncompressed_size);

}  // namespace vantrel
