// Reading a fixed-size record (a salt, an encryption header) from a ByteSource
// that may hand out fewer bytes per call than asked for.
#pragma once

#include "core/archive/crypto/byte_source.h"

#include <cstddef>
#include <span>

namespace vantrel {

// Fills `out` unless the data ends first; returns the bytes filled.
inline Result<size_t> read_full(ByteSource& source, std::span<std::byte> out) {
    size_t filled = 0;
    while (filled < out.size()) {
        size_t n = VT_TRY(source.read(out.subspan(filled)));
        if (n == 0) break;
        filled += n;
    }
    return filled;
}

}  // namespace vantrel
