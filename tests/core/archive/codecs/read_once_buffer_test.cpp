#include "core/archive/codecs/read_once_buffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace vantrel {
namespace {

// Pages given back behind the reader must never hold bytes it has yet to read.
TEST(ReadOnceBuffer, ReadsEveryByteWrittenWhateverTheReadSizes) {
    const size_t size = (size_t{3} << 20) + 5;  // past several release steps, not a whole page
    struct Case {
        const char* what;
        size_t step;
    };
    const Case cases[] = {
        {"one byte", 1},
        {"a page less one", 4095},
        {"a page and one", 4097},
        {"a release step and three", (size_t{1} << 20) + 3},
        {"all at once", size},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto made = ReadOnceBuffer::make(size);
        ASSERT_TRUE(made) << made.error().full_text();
        ReadOnceBuffer buffer = std::move(*made);
        ASSERT_EQ(buffer.size(), size);
        std::span<std::byte> bytes = buffer.bytes();
        for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::byte>(i * 7 + i / 4096);

        ReadOnceBuffer moved = std::move(buffer);  // reading goes on from the moved-to buffer
        EXPECT_EQ(buffer.size(), 0u);
        std::vector<std::byte> out(c.step);
        size_t pos = 0;
        bool same = true;
        while (size_t n = moved.read_at(pos, out)) {
            for (size_t i = 0; i < n && same; ++i) same = out[i] == static_cast<std::byte>((pos + i) * 7 + (pos + i) / 4096);
            pos += n;
        }
        EXPECT_TRUE(same) << "first wrong byte in the read ending at " << pos;
        EXPECT_EQ(pos, size);
        EXPECT_EQ(moved.read_at(pos, out), 0u);
    }
}

TEST(ReadOnceBuffer, AnEmptyBufferReadsNothing) {
    auto made = ReadOnceBuffer::make(0);
    ASSERT_TRUE(made);
    std::vector<std::byte> out(16);
    EXPECT_EQ(made->read_at(0, out), 0u);
}

}  // namespace
}  // namespace vantrel
