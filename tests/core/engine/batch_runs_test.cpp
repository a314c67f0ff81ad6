#include "core/engine/batch.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace vantrel {
namespace {

std::vector<Part> parts_of(const std::vector<std::pair<size_t, uint64_t>>& groups) {
    std::vector<Part> parts;
    for (const auto& [count, size] : groups)
        for (size_t k = 0; k < count; ++k) {
            Part part;
            part.entries.push_back(PlanEntry{"f", EntryKind::File{}, {}, size, {}});
            parts.push_back(std::move(part));
        }
    return parts;
}

// Runs must cover the batch exactly, in order, without an empty one: a part
// left out would never be written, one taken twice would be written by two sinks.
void expect_cover(const std::vector<PartRun>& runs, size_t first, size_t end) {
    ASSERT_FALSE(runs.empty());
    EXPECT_EQ(runs.front().begin, first);
    EXPECT_EQ(runs.back().end, end);
    for (size_t r = 0; r < runs.size(); ++r) {
        EXPECT_LT(runs[r].begin, runs[r].end) << r;
        if (r > 0) {
            EXPECT_EQ(runs[r].begin, runs[r - 1].end) << r;
        }
    }
}

TEST(BatchRuns, SmallPartsShareRunsThatStillSpreadOverEveryWorker) {
    const std::vector<Part> parts = parts_of({{600, 2048}});
    const std::vector<PartRun> runs = batch_runs(parts, 40, 552, 15);
    expect_cover(runs, 40, 552);
    EXPECT_GE(runs.size(), 15u);
    for (const PartRun& run : runs) {
        EXPECT_GT(run.end - run.begin, 1u);
        EXPECT_LE(run.end - run.begin, 9u);  // 512 parts over 4 runs for each of 15 processors
    }
}

TEST(BatchRuns, LargePartsAreRunsOfTheirOwn) {
    const uint64_t mib = 1 << 20;
    const std::vector<Part> parts = parts_of({{3, 200 * mib}, {40, mib}, {300, 2048}});
    const std::vector<PartRun> runs = batch_runs(parts, 0, parts.size(), 8);
    expect_cover(runs, 0, parts.size());
    for (size_t r = 0; r < 3; ++r) EXPECT_EQ(runs[r], (PartRun{r, r + 1}));
}

TEST(BatchRuns, EdgeCasesStillCoverTheBatch) {
    const std::vector<Part> parts = parts_of({{3, 0}, {1, 4096}});
    const struct {
        size_t first, end;
        unsigned processors;
    } cases[] = {{0, 1, 15}, {0, 4, 15}, {0, 4, 1}, {0, 4, 0}, {1, 4, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.first << ".." << c.end << " on " << c.processors);
        expect_cover(batch_runs(parts, c.first, c.end, c.processors), c.first, c.end);
    }
}

}  // namespace
}  // namespace vantrel
