// ByteSource: the pull interface the decoders read their input through, so
// that decryption, decompression and checks stack on top of each other.
#pragma once

#include "core/result.h"

#include <cstddef>
#include <span>

namespace vantrel {

class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Fills up to out.size() bytes and returns the count; 0 only for an empty
    // span or at the end of the data.
    virtual Result<size_t> read(std::span<std::byte> out) = 0;
};

}  // namespace vantrel
