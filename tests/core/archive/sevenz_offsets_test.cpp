#include "core/archive/sevenz_offsets.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace vantrel {
namespace {

constexpr uint64_t max64 = std::numeric_limits<uint64_t>::max();
const char* const inconsistent = "this 7z archive's header is inconsistent";

TEST(SevenzPackOffsets, BlockStartsAndEndAreAbsolute) {
    SevenZipPackLayout two_blocks{.pack_pos = 0,
                                  .pack_sizes = {100, 50},
                                  .folder_first_pack_stream = {0, 1},
                                  .pack_stream_offsets = {0, 100},
                                  .folder_count = 2};
    Result<SevenZipPackOffsets> offsets = sevenz_pack_offsets(two_blocks);
    ASSERT_TRUE(offsets.ok()) << offsets.error().full_text();
    EXPECT_EQ(offsets->folder_starts, (std::vector<uint64_t>{32, 132}));
    EXPECT_EQ(offsets->end, 182u);

    // One block of two packed streams behind a 1000-byte gap.
    SevenZipPackLayout one_block{.pack_pos = 1000,
                                 .pack_sizes = {10, 20},
                                 .folder_first_pack_stream = {0},
                                 .pack_stream_offsets = {0, 10},
                                 .folder_count = 1};
    offsets = sevenz_pack_offsets(one_block);
    ASSERT_TRUE(offsets.ok()) << offsets.error().full_text();
    EXPECT_EQ(offsets->folder_starts, (std::vector<uint64_t>{1032}));
    EXPECT_EQ(offsets->end, 1062u);

    // No packed data at all: only the start header.
    offsets = sevenz_pack_offsets(SevenZipPackLayout{});
    ASSERT_TRUE(offsets.ok());
    EXPECT_TRUE(offsets->folder_starts.empty());
    EXPECT_EQ(offsets->end, 32u);
}

TEST(SevenzPackOffsets, RefusesInconsistentLayouts) {
    const SevenZipPackLayout good{.pack_pos = 0,
                                  .pack_sizes = {100, 50},
                                  .folder_first_pack_stream = {0, 1},
                                  .pack_stream_offsets = {0, 100},
                                  .folder_count = 2};
    struct Case {
        const char* what;
        void (*change)(SevenZipPackLayout&);
    };
    const Case cases[] = {
        {"pack position at the overflow edge", [](SevenZipPackLayout& l) { l.pack_pos = max64 - 31; }},
        {"packed sizes overflow", [](SevenZipPackLayout& l) { l.pack_sizes = {max64 - 40, 10}; }},
        {"first stream index equals the stream count",
         [](SevenZipPackLayout& l) { l.folder_first_pack_stream = {0, 2}; }},
        {"folder count differs from the folders listed", [](SevenZipPackLayout& l) { l.folder_count = 3; }},
        {"fewer folders listed than counted",
         [](SevenZipPackLayout& l) { l.folder_first_pack_stream = {0}; }},
        {"stream offset beyond the packed data", [](SevenZipPackLayout& l) { l.pack_stream_offsets[1] = 151; }},
        {"stream offset overflows", [](SevenZipPackLayout& l) { l.pack_stream_offsets[1] = max64 - 10; }},
    };
    for (const Case& c : cases) {
        SevenZipPackLayout layout = good;
        c.change(layout);
        Result<SevenZipPackOffsets> offsets = sevenz_pack_offsets(layout);
        ASSERT_FALSE(offsets.ok()) << c.what;
        EXPECT_EQ(offsets.error().full_text(), inconsistent) << c.what;
    }

    // The largest pack position that still fits, with nothing packed behind it.
    SevenZipPackLayout edge_layout;
    edge_layout.pack_pos = max64 - 32;
    Result<SevenZipPackOffsets> edge = sevenz_pack_offsets(edge_layout);
    ASSERT_TRUE(edge.ok());
    EXPECT_EQ(edge->end, max64);
}

}  // namespace
}  // namespace vantrel
