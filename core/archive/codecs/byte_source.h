// ByteSource: the pull interface between the archive readers' decoders. A
// decoder reads its input from one (or several) and is itself one, so chains
// of coders are built by stacking them.
#pragma once

#include "core/result.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <span>

namespace vantrel {

class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Fills the front of `out` and returns how many bytes were written; 0 for
    // a non-empty `out` means the data has ended. Callers ask for large spans:
    // implementations may do real work per call.
    virtual Result<size_t> read(std::span<std::byte> out) = 0;
};

// Bytes held in memory (tests, headers already read).
class MemorySource final : public ByteSource {
public:
    explicit MemorySource(std::span<const std::byte> data) : data_(data) {}

    Result<size_t> read(std::span<std::byte> out) override {
        size_t n = std::min(out.size(), data_.size() - pos_);
        if (n != 0) std::memcpy(out.data(), data_.data() + pos_, n);
        pos_ += n;
        return n;
    }

private:
    std::span<const std::byte> data_;
    size_t pos_ = 0;
};

// Reads into `out` until it is full or the source ends; returns the count.
inline Result<size_t> read_fully(ByteSource& source, std::span<std::byte> out) {
    size_t done = 0;
    while (done < out.size()) {
        size_t n = VT_TRY(source.read(out.subspan(done)));
        if (n == 0) break;
        done += n;
    }
    return done;
}

}  // namespace vantrel
