#include "core/engine/space_plan.h"

#include "core/engine/archive_plan.h"
#include "core/engine/disk_use.h"
#include "platform/fs.h"
#include "support/fake_format.h"
#include "support/temp_dir.h"
#include "support/tmpfs.h"

#include <gtest/gtest.h>

#include <string>

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using testing::file_entry;
using testing::make_part;
using testing::TempDir;

constexpr uint64_t cap = 2 * kSparseProbeSize + in_place_slack_bytes;  // 271,581,184
const SparseProbe releases{true, kSparseProbeSize, 65536};
const SparseProbe keeps{false, kSparseProbeSize, 0};

// Ten one-byte files made by GNU tar: parts of 1024 bytes at 0, 1024, ...;
// the end-of-archive records and the block padding make a tail of 10240.
ArchivePlan ten_small_files(const TempDir& dir, const fs::path& archive) {
    std::string commands = "cd '" + dir.path().string() + "' && mkdir -p src && cd src && for i in 0 1 2 3 4 5 6 7 8 9; "
                           "do printf x > f$i; done && tar cf '" + archive.string() + "' f0 f1 f2 f3 f4 f5 f6 f7 f8 f9";
    EXPECT_EQ(testing::run_command(commands), 0);
    auto plan = plan_entries(archive, ArchiveUse::Read, std::nullopt, nullptr);
    EXPECT_TRUE(plan) << plan.error().full_text();
    EXPECT_EQ(plan->tail_start, 10240u);
    EXPECT_EQ(plan->length, 20480u);
    return std::move(plan).value();
}

TEST(SpacePlan, TenSmallFilesOnTheArchivesVolume) {
    TempDir dir;
    ArchivePlan plan = ten_small_files(dir, dir / "a.tar");
    const uint64_t tail = 10240;

    // The figures of the entries alone, each rounded up to 4096.
    EXPECT_EQ(peak_space_need(plan, true, false).peak, tail + 10 * 4096);
    // Nine parts are released before the last is written: the first one's
    // archive bytes run to the archive's end, so they hold the index region.
    EXPECT_EQ(peak_space_need(plan, true, true).peak, tail + 10 * 4096 - (tail + 9 * 1024));

    // What the disk takes stays when the extraction is complete: the files,
    // each rounded up to the block, and the folders that hold them.
    uint64_t kept_on_disk = 0;
    for (const PartCost& cost : part_disk_costs(plan.parts, disk_units_at(dir / "out"))) kept_on_disk += cost.kept;
    EXPECT_GE(kept_on_disk, 10 * 4096u);

    auto released = estimate_space(plan, dir / "out", false, 0, false);
    ASSERT_TRUE(released) << released.error().full_text();
    EXPECT_TRUE(released->same_volume);
    EXPECT_TRUE(released->fresh_start);
    // On top: the tail, journal and outputs record, and the room of each commit.
    EXPECT_GT(released->standard_need, tail + kept_on_disk);
    EXPECT_GT(released->in_place_need, kept_on_disk - (tail + 9 * 1024));
    EXPECT_LT(released->in_place_need, released->standard_need);
    EXPECT_EQ(released->required, released->in_place_need);
    EXPECT_TRUE(released->fits);
    // The archive of 20480 is gone, and so are the journal's files.
    EXPECT_EQ(released->available_after, released->available - (kept_on_disk - 20480));
    EXPECT_FALSE(released->solid_block || released->no_release || released->keep_archive);
    EXPECT_FALSE(plan.sparse_probe);  // small parts never need the probe

    auto kept = estimate_space(plan, dir / "out", false, 4096, true);
    ASSERT_TRUE(kept) << kept.error().full_text();
    EXPECT_EQ(kept->required, released->standard_need);
    EXPECT_EQ(kept->keep_free, 4096u);
    EXPECT_TRUE(kept->keep_archive);
    // The files stay; the tail file is written and removed again.
    EXPECT_EQ(kept->available_after, kept->available - kept_on_disk);

    // A reserve larger than what is free makes the plan not fit. Other tests
    // change the free space meanwhile, so the reserve is far beyond it.
    auto reserve = estimate_space(plan, dir / "out", false, released->available + (uint64_t{1} << 50), false);
    ASSERT_TRUE(reserve);
    EXPECT_FALSE(reserve->fits);
}

// One part at 0 holding a single stored entry whose data starts at 512, and
// a 1024-byte index region after it.
struct StoredEntry : ::testing::Test {
    TempDir dir;
    ArchivePlan plan_for(uint64_t size, bool deflated = false) {
        const uint64_t data_end = 512 + size;
        testing::FakeArchive archive{.parts = {make_part(0, {file_entry("big", size)})},
                                     .tail_start = data_end,
                                     .format = "zip",
                                     .stored_ranges = {{0, StoredRange{0x1234, 512, size, deflated}}}};
        auto plan = check_archive_layout(testing::sparse_volume_set(dir / "a.zip", data_end + 1024),
                                         testing::open_fake(std::move(archive)), data_end + 1024);
        EXPECT_TRUE(plan) << plan.error().full_text();
        plan->sparse_probe = releases;
        return std::move(plan).value();
    }
};

TEST_F(StoredEntry, ALargeEntryReleasedAsItIsWrittenIsCapped) {
    ArchivePlan plan = plan_for(600'000'000);
    // W = 600,002,560; all 600,000,000 data bytes are still to release.
    EXPECT_EQ(peak_space_need(plan, false, true).peak, 2560 + cap);
    EXPECT_EQ(peak_space_need(plan, false, false).peak, 600'002'560u);
    // Not fresh: no tail file is written, and the existing one goes at the end.
    EXPECT_EQ(peak_space_need(plan, false, true).final_change, __int128(600'002'560) - 600'001'536 - 1024);
    // Fresh: the tail file comes first.
    EXPECT_EQ(peak_space_need(plan, true, true).peak, 1024 + 2560 + cap);

    plan.sparse_probe = keeps;  // a drive that cannot release inside a file
    EXPECT_EQ(peak_space_need(plan, false, true).peak, 600'002'560u);

    ArchivePlan deflated = plan_for(600'000'000, true);
    EXPECT_EQ(peak_space_need(deflated, false, true).peak, 2560 + 600'002'560 / 1024 + cap);

    ArchivePlan below = plan_for(500'000'000);  // under 512 MiB: written whole
    EXPECT_EQ(peak_space_need(below, false, true).peak, 500'002'816u);
}

TEST_F(StoredEntry, AResumedEntryCountsOnlyWhatIsLeft) {
    ArchivePlan plan = plan_for(600'000'000);
    plan.resume.emplace();
    plan.resume->written = 300'000'000;
    plan.resume->bit = (512 + 300'000'000) * uint64_t{8};
    const uint64_t left = 600'002'560 - 299'999'232;  // written rounded down to 4096
    EXPECT_EQ(peak_space_need(plan, false, false).peak, left);
    // 300,000,000 data bytes are still to release.
    EXPECT_EQ(peak_space_need(plan, false, true).peak, (left - 300'000'000) + cap);
    EXPECT_EQ(bytes_left_to_extract(plan), 300'000'000u);
}

TEST(SpacePlan, OneCompressedStreamUsesItsWalkFigures) {
    TempDir dir;
    const uint64_t compressed = 700'000'000;
    testing::FakeArchive archive{.parts = {make_part(0, {file_entry("a", 800'000'000), testing::folder_entry("d")})},
                                 .tail_start = compressed,
                                 .format = "tar.gz",
                                 .stream = StreamSpace{50'000'000, 800'000'000, 4096, 1'048'576}};
    auto plan = check_archive_layout(testing::sparse_volume_set(dir / "a.tar.gz", compressed),
                                     testing::open_fake(std::move(archive)), compressed);
    ASSERT_TRUE(plan) << plan.error().full_text();
    const uint64_t written = 800'000'000 + 4096;

    plan->sparse_probe = releases;
    EXPECT_EQ(peak_space_need(*plan, true, true).peak, 50'000'000 + 1'048'576 + cap);
    EXPECT_EQ(peak_space_need(*plan, true, true).final_change, __int128(written) - compressed);
    EXPECT_EQ(peak_space_need(*plan, true, false).peak, written);
    plan->sparse_probe = keeps;
    EXPECT_EQ(peak_space_need(*plan, true, true).peak, written);
}

// Figures past 64 bits saturate: a need beyond any disk never reads as a small one.
TEST(SpacePlan, APeakBeyond64BitsSaturates) {
    TempDir dir;
    const uint64_t max = ~uint64_t{0};
    testing::FakeArchive archive{.parts = {make_part(0, {file_entry("a")})},
                                 .tail_start = 4096,
                                 .stream = StreamSpace{0, max, max, 0}};
    auto plan = check_archive_layout(testing::sparse_volume_set(dir / "a.tar.zst", 4096),
                                     testing::open_fake(std::move(archive)), 4096);
    ASSERT_TRUE(plan) << plan.error().full_text();
    plan->sparse_probe = keeps;
    PeakNeed need = peak_space_need(*plan, false, false);
    EXPECT_EQ(need.peak, max);
    EXPECT_EQ(need.final_change, __int128(max) * 2);
}

// Two entries of 2^61 bytes each fit no disk.
TEST(SpacePlan, APlanThatDoesNotFitNamesASolidBlockOnlyOutsideCompressedStreams) {
    TempDir dir;
    const uint64_t huge = uint64_t{1} << 61;
    for (bool stream : {false, true}) {
        SCOPED_TRACE(stream);
        testing::FakeArchive archive{.parts = {make_part(0, {file_entry("a", huge), file_entry("b", huge)})},
                                     .tail_start = 4096};
        if (stream) archive.stream = StreamSpace{0, 2 * huge, 0, huge};
        auto plan = check_archive_layout(testing::sparse_volume_set(dir / "a.7z", 4096),
                                         testing::open_fake(std::move(archive)), 4096);
        ASSERT_TRUE(plan) << plan.error().full_text();
        plan->sparse_probe = keeps;
        auto space = estimate_space(*plan, dir / "out", false, 0, false);
        ASSERT_TRUE(space) << space.error().full_text();
        EXPECT_FALSE(space->fits);
        EXPECT_GE(space->required, 2 * huge);
        EXPECT_EQ(space->solid_block, !stream);
        EXPECT_EQ(space->no_release, stream);
    }
}

TEST(SpacePlan, ADestinationOnAnotherFileSystemPlansAStandardExtraction) {
    std::string why;
    auto mount = testing::TmpfsMount::try_mount(1 << 20, why);
    if (!mount) GTEST_SKIP() << why;
    TempDir dir;
    ArchivePlan plan = ten_small_files(dir, dir / "a.tar");

    EXPECT_FALSE(on_same_volume(dir / "a.tar", *mount / "out"));
    EXPECT_TRUE(on_same_volume(dir / "a.tar", dir / "not/yet"));
    auto space = estimate_space(plan, *mount / "out/deeper", false, 0, false);
    ASSERT_TRUE(space) << space.error().full_text();
    EXPECT_FALSE(space->same_volume);
    EXPECT_EQ(space->in_place_need, space->standard_need);
    // The entries, with the tail and the journal's files on top.
    EXPECT_GT(space->required, 10240u + 10 * 4096);
    // The folder does not exist yet: the mount's own free space counts.
    EXPECT_EQ(space->available, *platform::free_space(mount->path()));
    EXPECT_EQ(*available_space(*mount / "out/deeper"), space->available);
    EXPECT_TRUE(space->fits);

    // Two megabytes of output do not fit a one-megabyte file system.
    ASSERT_EQ(testing::run_command("cd '" + dir.path().string() + "' && head -c 2097152 /dev/zero > big && tar cf b.tar big"), 0);
    auto big = plan_entries(dir / "b.tar", ArchiveUse::Read, std::nullopt, nullptr);
    ASSERT_TRUE(big) << big.error().full_text();
    auto tight = estimate_space(*big, mount->path(), false, 0, false);
    ASSERT_TRUE(tight) << tight.error().full_text();
    EXPECT_FALSE(tight->fits);
    EXPECT_GT(tight->required, tight->available);
}

// The archive gives its space back before the end only when the first batch
// leaves parts over: more parts than a batch takes, or more data than is free.
TEST(SpacePlan, ReleasedAtTheEndWhenTheFirstBatchHoldsEverything) {
    std::string why;
    auto mount = testing::TmpfsMount::try_mount(1200 * 1024, why);
    if (!mount) GTEST_SKIP() << why;
    TempDir dir;
    // The files are made in a folder of their own, so only the archive takes the mount's space.
    auto tar_of = [&dir](const fs::path& folder, const std::string& make_files) {
        const std::string commands = "cd '" + dir.path().string() + "' && rm -rf src && mkdir src && cd src && " +
                                     make_files + " && tar cf '" + (folder / "a.tar").string() +
                                     "' * && cd .. && rm -r src";
        EXPECT_EQ(testing::run_command(commands), 0);
        auto plan = plan_entries(folder / "a.tar", ArchiveUse::Read, std::nullopt, nullptr);
        EXPECT_TRUE(plan) << plan.error().full_text();
        return std::move(plan).value();
    };
    const fs::path many = dir / "many";
    fs::create_directories(many);
    ArchivePlan ten = ten_small_files(dir, dir / "a.tar");
    ArchivePlan six_hundred = tar_of(many, "for i in $(seq 600); do printf x > f$i; done");
    ArchivePlan tight = tar_of(mount->path(), "for i in 1 2 3 4 5 6 7 8; do head -c 100000 /dev/urandom > f$i; done");
    struct Case {
        const char* name;
        ArchivePlan* plan;
        fs::path out;
        bool keep;
        bool released_at_end;
    } cases[] = {
        {"ten small files", &ten, dir / "out", false, true},
        {"ten small files, archive kept", &ten, dir / "out", true, false},
        {"more parts than one batch", &six_hundred, many / "out", false, false},
        {"more data than the free space", &tight, mount->path() / "out", false, false},
    };
    for (const Case& c : cases) {
        auto space = estimate_space(*c.plan, c.out, false, 0, c.keep);
        ASSERT_TRUE(space) << c.name << ": " << space.error().full_text();
        EXPECT_TRUE(space->fits) << c.name;
        EXPECT_EQ(space->released_at_end, c.released_at_end) << c.name;
    }
}

// The resumed entry's output, written up to `written`, and other outputs at entry paths.
struct ResumedOutputs : ::testing::Test {
    TempDir dir;
    fs::path out = dir / "out";
    ArchivePlan plan;
    void SetUp() override {
        fs::create_directories(out / "d");
        testing::FakeArchive archive{.parts = {make_part(0, {file_entry("d")}), make_part(100, {file_entry("l")}),
                                               make_part(200, {file_entry("g", 10)}), make_part(300, {file_entry("f", 9000)})},
                                     .tail_start = 400};
        auto checked = check_archive_layout(testing::sparse_volume_set(dir / "a.7z", 400), testing::open_fake(archive), 400);
        ASSERT_TRUE(checked);
        plan = std::move(checked).value();
        plan.resume.emplace();
        plan.resume->unit = 300;
        plan.resume->written = 4096;
    }
};

TEST_F(ResumedOutputs, ThePartlyWrittenFileGivesBackWhatIsNotCounted) {
    EXPECT_EQ(partial_file_size(plan, out), 0u);
    testing::write_file(out / "f", std::string(10'000, 'x'));
    EXPECT_EQ(partial_file_size(plan, out), 12288u - 4096);
    testing::write_file(out / "f.vantrel-part", std::string(5000, 'x'));  // the working name comes first
    EXPECT_EQ(partial_file_size(plan, out), 8192u - 4096);

    plan.resume->stream.emplace();
    plan.resume->stream->at.value = TarAt::Boundary{};
    EXPECT_EQ(partial_file_size(plan, out), 0u);
}

TEST_F(ResumedOutputs, OwnOutputsAreListedWithoutFoldersAndLinks) {
    testing::write_file(out / "f.vantrel-part", std::string(5000, 'x'));
    testing::write_file(out / "g", std::string(10, 'x'));
    testing::write_file(out / "g.vantrel-part", "");
    fs::create_symlink("g", out / "l");
    EXPECT_TRUE(existing_output_files(plan, out, false).empty());  // not the extraction's own yet

    plan.existing_outputs_own = true;
    using Listed = std::vector<std::pair<fs::path, uint64_t>>;
    EXPECT_EQ(existing_output_files(plan, out, false),
              (Listed{{out / "f.vantrel-part", 8192}, {out / "g", 4096}, {out / "g.vantrel-part", 0}}));
    EXPECT_EQ(existing_output_files(plan, out, true), (Listed{{out / "g", 4096}, {out / "g.vantrel-part", 0}}));
}

TEST(InPlaceBlocker, NamesTheReadersReasonOrASecondHardLink) {
    TempDir dir;
    testing::FakeArchive archive{.parts = {make_part(0, {file_entry("a")})}, .tail_start = 10,
                                 .blocker = "this RAR archive is solid"};
    auto plan = check_archive_layout(testing::sparse_volume_set(dir / "a.rar", 10), testing::open_fake(archive), 10);
    ASSERT_TRUE(plan);
    EXPECT_EQ(in_place_blocker(*plan), std::optional<std::string>("this RAR archive is solid"));

    ASSERT_EQ(testing::run_command("cd '" + dir.path().string() + "' && printf x > f && tar cf a.tar f"), 0);
    auto tar = plan_entries(dir / "a.tar", ArchiveUse::Read, std::nullopt, nullptr);
    ASSERT_TRUE(tar) << tar.error().full_text();
    EXPECT_EQ(in_place_blocker(*tar), std::nullopt);
    fs::create_hard_link(dir / "a.tar", dir / "b.tar");
    EXPECT_EQ(in_place_blocker(*tar), (dir / "a.tar").string() + " has another hard link, which extracting in place "
                                                                   "would empty as well");
}

TEST(RoundUp4096, RoundsAndSaturates) {
    EXPECT_EQ(round_up_4096(0), 0u);
    EXPECT_EQ(round_up_4096(1), 4096u);
    EXPECT_EQ(round_up_4096(8192), 8192u);
    EXPECT_EQ(round_up_4096(~uint64_t{0} - 4094), ~uint64_t{0});
    EXPECT_EQ(rounded_part_size(make_part(0, {file_entry("a", ~uint64_t{0}), file_entry("b", 1)})), ~uint64_t{0});
}

}  // namespace
}  // namespace vantrel
