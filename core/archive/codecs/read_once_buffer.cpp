#include "core/archive/codecs/read_once_buffer.h"

#include "core/out_of_memory.h"
#include "platform/pages.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace vantrel {
namespace {

// Pages go back in steps of this much: each unmap makes every thread of the
// process flush its address cache, and decoding threads are running.
constexpr size_t release_step = size_t{16} << 20;

}  // namespace

Result<ReadOnceBuffer> ReadOnceBuffer::make(size_t size) {
    ReadOnceBuffer buffer;
    if (size == 0) return buffer;
    const size_t page = page_size();
    const size_t length = (size + page - 1) / page * page;
    std::byte* at = library_memory_fault() ? nullptr : map_pages(length);
    if (!at) return out_of_memory(decode_to_do);
    buffer.base_ = buffer.mapped_ = at;
    buffer.size_ = size;
    buffer.length_ = length;
    return buffer;
}

ReadOnceBuffer::ReadOnceBuffer(ReadOnceBuffer&& other) noexcept
    : base_(std::exchange(other.base_, nullptr)),
      mapped_(std::exchange(other.mapped_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      length_(std::exchange(other.length_, 0)) {}

ReadOnceBuffer& ReadOnceBuffer::operator=(ReadOnceBuffer&& other) noexcept {
    if (this != &other) {
        unmap();
        base_ = std::exchange(other.base_, nullptr);
        mapped_ = std::exchange(other.mapped_, nullptr);
        size_ = std::exchange(other.size_, 0);
        length_ = std::exchange(other.length_, 0);
    }
    return *this;
}

ReadOnceBuffer::~ReadOnceBuffer() { unmap(); }

void ReadOnceBuffer::unmap() {
    if (!base_) return;
    const size_t left = length_ - static_cast<size_t>(mapped_ - base_);
    if (left != 0) unmap_pages(mapped_, left);
    base_ = mapped_ = nullptr;
    size_ = length_ = 0;
}

size_t ReadOnceBuffer::read_at(size_t pos, std::span<std::byte> out) {
    if (pos >= size_) return 0;
    const size_t n = std::min(out.size(), size_ - pos);
    std::memcpy(out.data(), base_ + pos, n);
    const size_t end = pos + n;
    // Whole pages before the end are read; the last is given back with the rest.
    const size_t passed = end == size_ ? length_ : end / page_size() * page_size();
    const size_t given = static_cast<size_t>(mapped_ - base_);
    if (passed > given && (passed - given >= release_step || passed == length_)) {
        // A refused unmap keeps the pages: a later read or the destructor tries again.
        if (unmap_pages(mapped_, passed - given)) mapped_ = base_ + passed;
    }
    return n;
}

}  // namespace vantrel
