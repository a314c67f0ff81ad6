#include "core/archive/codecs/unit_buffers.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <cstddef>
#include <memory>
#include <string>
#include <thread>

namespace vantrel {
namespace {

// Bytes the allocator holds in mappings of their own, which go back to the
// system when freed.
size_t mapped_bytes() { return ::mallinfo2().hblkhd; }

// A buffer written and seen by the program, so the compiler keeps its allocation.
std::unique_ptr<std::byte[]> used_buffer(size_t size) {
    auto buffer = std::make_unique<std::byte[]>(size);
    asm volatile("" : : "r"(buffer.get()) : "memory");
    return buffer;
}

// After a large buffer was freed (which raises the allocator's own threshold
// to its size), a unit's buffer allocated on a decoding thread is still
// mapped, while a bzip2 decoder's state stays on that thread's heap.
TEST(UnitBuffers, UnitSizedBuffersAreMappedAfterLargerOnesWereFreed) {
    keep_unit_buffers_mapped();
    constexpr size_t mib = size_t{1} << 20;
    used_buffer(24 * mib).reset();
    const struct {
        size_t size;
        bool mapped;
    } cases[] = {
        {8 * mib, true},
        {12 * mib, true},
        {64 * mib, true},
        {3'700'000, false},  // a level-9 bzip2 decoder's state
        {1 * mib, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.size) + " bytes");
        bool mapped = false;
        std::thread([&] {
            const size_t before = mapped_bytes();
            auto buffer = used_buffer(c.size);
            mapped = mapped_bytes() >= before + c.size;
        }).join();
        EXPECT_EQ(mapped, c.mapped);
    }
}

}  // namespace
}  // namespace vantrel
