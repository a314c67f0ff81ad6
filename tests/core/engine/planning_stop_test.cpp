// A stop asked while an archive is planned reaches the walk of every format:
// planning ends with a paused error soon after, whether the stop lands in the
// middle of a long walk (streams, a large ZIP index, a plain tar of many
// entries) or before the walk began (7z, RAR); once the guard is gone the
// flag counts no more.
#include "core/archive/rar/rar_fixtures.h"
#include "core/engine/archive_plan.h"

#include "support/temp_dir.h"
#include "support/test_data.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

class PlanningStop : public ::testing::Test {
protected:
    // One tree of a long text and one of many small files, packed in every format.
    static void SetUpTestSuite() {
        folder_ = new testing::TempDir();
        const fs::path here = folder_->path();
        fs::create_directories(here / "long");
        testing::write_file(here / "long/text.txt", testing::text_data(12'000'000, 7));
        fs::create_directories(here / "many");
        for (int i = 0; i < 10000; ++i) testing::write_file(here / "many" / ("f" + std::to_string(i)), "x");
        const std::string at = "cd '" + here.string() + "' && ";
        for (const char* command : {
                 "tar cf - long | gzip -1 >long.tar.gz",
                 "tar cf - long | xz -0 -T2 >long.tar.xz",
                 "tar cf - long | bzip2 -1 >long.tar.bz2",
                 "tar cf - long | zstd -q -1 >long.tar.zst",
                 "tar cf many.tar many",
                 "zip -q -0 -r many.zip many",
                 "7z a -bd -mx=1 many.7z many >/dev/null",
             })
            ASSERT_EQ(testing::run_command(at + command), 0) << command;
    }
    static void TearDownTestSuite() {
        delete folder_;
        folder_ = nullptr;
    }

    static testing::TempDir* folder_;
};

testing::TempDir* PlanningStop::folder_ = nullptr;

TEST_F(PlanningStop, EveryFormatsWalkEndsAtTheStop) {
    struct Case {
        fs::path archive;
        // The stop is asked once this much was read (0: before planning begins).
        uint64_t read_before_stop;
    };
    const fs::path here = folder_->path();
    const Case cases[] = {
        {here / "long.tar.gz", 1 << 20},
        {here / "long.tar.xz", 1 << 20},
        {here / "long.tar.bz2", 1 << 20},
        {here / "long.tar.zst", 1 << 20},
        {here / "many.tar", 512 << 10},
        {here / "many.zip", 128 << 10},
        {here / "many.7z", 0},
        {testing::rar_fixture("test_rar_multivolume_multiple_files.part1.rar"), 0},
    };
    for (const Case& c : cases) {
        if (!fs::exists(c.archive)) {
            ADD_FAILURE() << c.archive << " is missing";
            continue;
        }
        auto progress = std::make_shared<ReadProgress>();
        std::atomic<uint8_t> stop{c.read_before_stop == 0 ? uint8_t{1} : uint8_t{0}};
        std::atomic<bool> done{false};
        std::atomic<Clock::rep> asked{Clock::now().time_since_epoch().count()};
        StopWhilePlanning planning(*progress, stop);
        std::thread watcher([&] {
            if (c.read_before_stop == 0) return;
            while (!done.load() && progress->count.load() < c.read_before_stop) std::this_thread::yield();
            asked.store(Clock::now().time_since_epoch().count());
            stop.store(1);
        });
        Result<ArchivePlan> plan = plan_entries(c.archive, ArchiveUse::Read, std::nullopt, progress);
        const Clock::time_point ended = Clock::now();
        done.store(true);
        watcher.join();
        const double waited_ms =
            std::chrono::duration<double, std::milli>(ended - Clock::time_point(Clock::duration(asked.load()))).count();
        std::printf("%s: planning ended %.1f ms after the stop, %llu bytes read\n", c.archive.filename().c_str(),
                    waited_ms, static_cast<unsigned long long>(progress->count.load()));
        ASSERT_FALSE(plan.ok()) << c.archive << " was planned whole before the stop";
        EXPECT_TRUE(plan.error().is(ErrorKind::Paused)) << c.archive << ": " << plan.error().full_text();
        EXPECT_LT(waited_ms, 2000.0) << c.archive;
    }

    // Once the guard is gone the flag counts no more.
    auto progress = std::make_shared<ReadProgress>();
    std::atomic<uint8_t> stop{1};
    { StopWhilePlanning planning(*progress, stop); }
    Result<ArchivePlan> plan = plan_entries(here / "many.tar", ArchiveUse::Read, std::nullopt, progress);
    ASSERT_TRUE(plan.ok()) << plan.error().full_text();
    EXPECT_EQ(plan->parts.size(), 10001u);
}

}  // namespace
}  // namespace vantrel
