/*
 * Checks how a tar stream is planned: which entries it yields and how much disk space extracting
 * them will take. Each test describes an in-memory archive, with the size of the reads, the
 * positions that count as resume points and the archive offsets reported there. The helper wraps
 * that in a walker and passes plan_tar_stream a callback that opens it. The space figures depend
 * on that walk, because resume points split the written bytes into steps and the offsets tell how
 * much of the archive can be released by then.
 */
#include "core/archive/tar/tar_plan.h"

#include "tar_fixtures.h"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

using testing::file_member;
using testing::MemoryTarWalker;
using testing::tar_member;
using testing::zero_records;

struct Walk {
    std::string tar;
    size_t piece = 1 << 20;
    // Positions in the uncompressed tar. One counts only if a read ends exactly there, so it has
    // to fit the piece size.
    std::vector<size_t> points{};
    // Handed out in turn, the last one repeating. When empty, the position in the tar itself
    // serves as the offset.
    std::vector<std::optional<uint64_t>> offsets{};
};

const ReadProgress no_stop;

Result<TarPlan> plan(const Walk& walk, const std::optional<Resume>& resume = {}) {
    return plan_tar_stream(
        no_stop,
        [&](const std::optional<Resume>& given) -> Result<std::unique_ptr<TarWalker>> {
            // The callback must receive the very resume value the planner was given.
            EXPECT_EQ(given, resume);
            auto walker = std::make_unique<MemoryTarWalker>(walk.tar, walk.piece, walk.points);
            walker->set_resume_offsets(walk.offsets);
            return std::unique_ptr<TarWalker>(std::move(walker));
        },
        resume);
}

TEST(TarPlanStream, FilesCountTheirSizeRoundedToBlocks) {
    struct Case {
        std::vector<size_t> sizes;
        uint64_t total;
    };
    // Sizes are rounded up to blocks of 4096 for each file on its own: 1 and 4097 bytes take 4096
    // + 8192 = 12288, while their sum of 4098 would take only 8192. An empty file takes nothing.
    for (const Case& c : std::vector<Case>{{{1}, 4096}, {{8192}, 8192}, {{8193}, 12288}, {{0}, 0}, {{1, 4097}, 12288}}) {
        std::string tar;
        for (size_t i = 0; i < c.sizes.size(); ++i) tar += file_member(fmt::format("f{}", i), std::string(c.sizes[i], 'x'));
        auto planned = plan({tar + zero_records(2)});
        ASSERT_TRUE(planned) << planned.error().full_text();
        EXPECT_EQ(planned->space.total, c.total);
        EXPECT_EQ(planned->space.links, 0u);
        EXPECT_EQ(planned->space.largest_step, c.total);  // no Point: one step
        EXPECT_EQ(planned->space.peak, 0);
        EXPECT_EQ(planned->entries.size(), c.sizes.size());
    }
}

TEST(TarPlanStream, LinksAndFoldersCountSeparately) {
    std::string tar = file_member("big", std::string(5000, 'b')) + tar_member({.name = "hard", .type = '1', .link = "big"}) +
                      tar_member({.name = "lost", .type = '1', .link = "nowhere"}) +
                      tar_member({.name = "sym", .type = '2', .link = "0123456789"}) +
                      tar_member({.name = "dir", .type = '5'}) + zero_records(2);
    auto planned = plan({tar});
    ASSERT_TRUE(planned) << planned.error().full_text();
    ASSERT_EQ(planned->entries.size(), 5u);
    EXPECT_EQ(planned->entries[1].size, 5000u);
    EXPECT_EQ(planned->entries[2].size, 0u);
    EXPECT_EQ(planned->entries[3].size, 10u);
    // The hard link counts like a copy of its 5000-byte target, rounded to 8192, and the symlink's
    // 10 bytes take one block. The link without a target and the folder add nothing.
    EXPECT_EQ(planned->space.links, 8192u + 4096u);
    EXPECT_EQ(planned->space.total, 8192u);
}

TEST(TarPlanStream, HardLinksTakeTheLastFileOfTheirTargetPath) {
    std::string tar = file_member("a", "1") + file_member("a", "123") + tar_member({.name = "h", .type = '1', .link = "a"}) +
                      zero_records(2);
    auto planned = plan({tar});
    ASSERT_TRUE(planned) << planned.error().full_text();
    // An earlier entry of the same path is replaced by the later one, so the size is 3 and not 1.
    EXPECT_EQ(planned->entries.at(2).size, 3u);
}

TEST(TarPlanStream, PointsMeasureThePeakAfterReleasedBytes) {
    // A file of 2048 bytes read in pieces of 1024, with points after the first
    // two reads (512 and 1536 bytes of data delivered) at the archive offsets
    // the walker reports there.
    std::string tar = file_member("f", std::string(2048, 'f')) + zero_records(2);
    Resume resume;
    resume.bit = 8'000'000;  // byte 1,000,000
    resume.stream = StreamPoint{};
    // The first read holds the 512-byte header and 512 bytes of data, the second 1024 bytes of
    // data, so both end on a point. The offsets are measured against the resume start at byte
    // 1,000,000.
    auto planned = plan({tar, 1024, {1024, 2048}, {900'000, 1'000'100}}, resume);
    ASSERT_TRUE(planned) << planned.error().full_text();
    EXPECT_EQ(planned->space.total, 4096u);
    // First point: 512 written, nothing freed (its offset lies before the
    // start); second: 1536 written, 100 bytes freed.
    EXPECT_EQ(planned->space.peak, 1536 - 100);
    // From the last point to the end: the file's rest and its rounding.
    EXPECT_EQ(planned->space.largest_step, 4096u - 1536u);
}

TEST(TarPlanStream, PeakStaysAtZeroWhenReleasesOutrunWrites) {
    std::string tar = file_member("f", std::string(2048, 'f')) + zero_records(2);
    // Without a resume the start is 0, so a million bytes count as released against at most 1536
    // written. The negative balance must not lower the peak below zero.
    auto planned = plan({tar, 1024, {1024, 2048}, {1'000'000}});
    ASSERT_TRUE(planned) << planned.error().full_text();
    EXPECT_EQ(planned->space.peak, 0);
}

TEST(TarPlanStream, WalkErrorsComeBackUnchanged) {
    auto planned = plan({tar_member({.name = "pipe", .type = '6'}) + zero_records(2)});
    ASSERT_FALSE(planned);
    EXPECT_EQ(planned.error().full_text(), "'pipe' is a Fifo entry, which cannot be created");

    // Here the callback fails before there is a walker, and its error has to arrive without added
    // context.
    auto refused = plan_tar_stream(
        no_stop,
        [](const std::optional<Resume>&) -> Result<std::unique_ptr<TarWalker>> { return error_msg_static("cannot open"); },
        std::nullopt);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().full_text(), "cannot open");
}

}  // namespace
}  // namespace vantrel
