#include "core/archive/codecs/fill_ahead.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

namespace vantrel {
namespace {

TEST(FillAhead, HandsChunksOverInOrderAndFillsNoMoreThanItHas) {
    std::atomic<int> filled{0}, recycled{0}, most_ahead{0};
    auto fill = [&](int& chunk, const std::atomic<bool>&) {
        chunk = filled++;
        most_ahead = std::max(most_ahead.load(), filled - recycled);
        return chunk < 199;
    };
    FillAhead<int, decltype(fill)> ahead(std::vector<int>(3), fill);
    for (int i = 0; i < 200; ++i) {
        std::optional<int> chunk = ahead.take();
        ASSERT_EQ(chunk, i);
        if (i % 50 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));  // let the fill run ahead
        ++recycled;
        ahead.recycle(*chunk);
    }
    EXPECT_EQ(ahead.take(), std::nullopt);
    EXPECT_EQ(ahead.take(), std::nullopt);
    EXPECT_LE(most_ahead.load(), 3);
}

// The fill either waits for a chunk the reader holds, or runs until stopped.
TEST(FillAhead, DestructionStopsTheFillWhereverItIs) {
    for (bool endless : {false, true}) {
        SCOPED_TRACE(endless);
        std::atomic<int> calls{0};
        auto fill = [&](int&, const std::atomic<bool>& stop) {
            ++calls;
            while (endless && !stop) std::this_thread::yield();
            return true;
        };
        FillAhead<int, decltype(fill)> ahead(std::vector<int>(2), fill);
        std::optional<int> held;
        if (!endless) held = ahead.take();
        while (calls < 2 - endless) std::this_thread::yield();
    }
}

}  // namespace
}  // namespace vantrel
