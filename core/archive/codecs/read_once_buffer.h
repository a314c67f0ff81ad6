// A buffer filled once and read once from its start, in pages of its own that
// go back to the system as the reader passes them: decoded data waiting for a
// slower reader then holds only what is left of it, and is never zero-filled.
#pragma once

#include "core/result.h"

#include <cstddef>
#include <span>

namespace vantrel {

class ReadOnceBuffer {
public:
    ReadOnceBuffer() = default;
    // `size` bytes, untouched until written; out of memory is an error of its own kind.
    static Result<ReadOnceBuffer> make(size_t size);
    ReadOnceBuffer(ReadOnceBuffer&& other) noexcept;
    ReadOnceBuffer& operator=(ReadOnceBuffer&& other) noexcept;
    ReadOnceBuffer(const ReadOnceBuffer&) = delete;
    ReadOnceBuffer& operator=(const ReadOnceBuffer&) = delete;
    ~ReadOnceBuffer();

    size_t size() const { return size_; }
    // The whole buffer, for the writer; none of it may have been passed yet.
    std::span<std::byte> bytes() { return {base_, size_}; }
    // Copies out the bytes from `pos` and gives back the pages wholly before
    // the new position; a read never goes back before an earlier one's end.
    size_t read_at(size_t pos, std::span<std::byte> out);

private:
    void unmap();

    std::byte* base_ = nullptr;    // the mapping's start
    std::byte* mapped_ = nullptr;  // first page not given back
    size_t size_ = 0;
    size_t length_ = 0;  // of the mapping, whole pages
};

}  // namespace vantrel
