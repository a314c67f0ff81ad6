#include "core/archive/targz/gzip_segments.h"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

// Over a stream far longer than the points' limit allows at the first
// spacing, the kept points stay within the limit, the walk's first place
// stays first (a walk from there finds its stretches by it) and the stretches
// only grow.
TEST(GzipSegmentPoints, StayBoundedAndKeepTheWalksFirstPlace) {
    GzipSegmentPoints points(GzipSegmentStart{DeflatePoint{{}, 8 * 1000, 0, 0, true}, 1000});
    uint64_t pos = 1000;
    for (size_t i = 0; i < 5 * gzip_segment_points_limit * 2; ++i) {
        pos += gzip_segment_spacing / 2 + 1;
        if (points.wanted(pos)) points.add(GzipSegmentStart{DeflatePoint{{1}, pos * 8 + 3, pos, 0, false}, pos});
    }
    const std::vector<GzipSegmentStart>& kept = points.starts();
    ASSERT_GT(kept.size(), gzip_segment_points_limit / 4);
    EXPECT_LE(kept.size(), gzip_segment_points_limit);
    EXPECT_EQ(kept[0].tar_pos, 1000u);
    EXPECT_TRUE(kept[0].point.member_start);
    for (size_t i = 1; i < kept.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_GE(kept[i].tar_pos - kept[i - 1].tar_pos, gzip_segment_spacing);
        EXPECT_EQ(kept[i].point.bit, kept[i].tar_pos * 8 + 3);
    }
    EXPECT_FALSE(points.wanted(kept.back().tar_pos + gzip_segment_spacing));
}

}  // namespace
}  // namespace vantrel
