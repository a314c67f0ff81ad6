// Files of a compressed tar wait for the stream's check before they get
// their final names: a tar.gz whose byte changes while the pool decodes the
// stretch holding it (the decode that began on the old bytes meets the new
// ones, and the stretch is decoded again on the walk's thread), and an xz
// stream of one block, whose only check comes at its end, after more small
// files than are held in memory; zstd frames and xz blocks that carry no
// check of their own, held to what planning decoded; and one zstd frame,
// whose stretches are held to what planning decoded, so that the files
// before a changed one are named. No file may reach its final name with
// bytes other than tar's; once the byte is back, the next run finishes.
#include "core/archive/targz/gzip_segments.h"
#include "core/engine/in_place_runs.h"
#include "support/changed_archive.h"
#include "support/temp_dir.h"
#include "support/test_data.h"

#include <gtest/gtest.h>
#include <tbb/task_arena.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <string>

namespace vantrel {
namespace {

namespace fs = std::filesystem;

// What the watch changes: the archive, the byte in the stretch that holds
// its midpoint, and whether it did.
fs::path changed_archive;
uint64_t midpoint = 0;
uint64_t changed_at = 0;
std::atomic<bool> changed{false};

// Once the stretch holding the midpoint has read its first piece, a byte of
// it beyond that piece changes.
void change_stretch(uint64_t from, uint64_t to) {
    if (midpoint < from || midpoint >= to) return;
    const uint64_t at = from + (to - from) * 3 / 4;
    if (at < from + (1 << 20) || changed.exchange(true)) return;
    changed_at = at;
    testing::flip_byte(changed_archive, at);
}

TEST(UncheckedFiles, AByteChangedWhileItsStretchIsDecodedFinishesNoFileOfIt) {
    testing::TempDir dir;
    const fs::path tar = testing::make_mixed_tar(dir.path(), 8, 3 << 20);
    const fs::path reference = dir / "reference";
    testing::extract_with_tar(tar, reference);
    changed_archive = testing::compress_tar(tar, "gzip -6 -c {in} > {out}", ".gz");
    fs::remove(tar);
    midpoint = fs::file_size(changed_archive) / 2;
    const fs::path out = dir / "out";

    stretch_decode_watch = &change_stretch;
    const ExtractResult first = testing::start_new(changed_archive, out);
    stretch_decode_watch = nullptr;
    if (!changed) GTEST_SKIP() << "the stretches were not decoded on the pool (one processor)";

    ASSERT_NE(first.error(), nullptr) << testing::run_text(first);
    EXPECT_TRUE(first.error()->is(ErrorKind::Damaged)) << first.error()->full_text();
    EXPECT_NE(first.error()->full_text().find("the archive changed after it was checked"), std::string::npos)
        << first.error()->full_text();
    EXPECT_EQ(testing::first_wrong_final_file(out, reference), "");

    testing::flip_byte(changed_archive, changed_at);
    const ExtractResult again = testing::resume_run(changed_archive, out);
    EXPECT_TRUE(again.completed()) << testing::run_text(again);
    EXPECT_EQ(testing::run_command("diff -r " + reference.string() + " " + out.string() + " >/dev/null"), 0);
}

TEST(UncheckedFiles, OneBlockOfSmallFilesWaitsUnderWorkingNamesForItsCheck) {
    testing::TempDir dir;
    const fs::path tree = dir / "tree";
    fs::create_directories(tree / "many");
    for (int i = 0; i < 36; ++i)  // beyond the 32 MiB held in memory
        testing::write_file(tree / "many" / ("f" + std::to_string(i) + ".txt"), testing::text_data(1'000'000, i));
    ASSERT_EQ(testing::run_command("tar -C " + tree.string() + " -cf " + (dir / "a.tar").string() + " many"), 0);
    fs::remove_all(tree);
    const fs::path reference = dir / "reference";
    testing::extract_with_tar(dir / "a.tar", reference);
    const fs::path archive = testing::compress_tar(dir / "a.tar", "xz -1 -c {in} > {out}", ".xz");
    fs::remove(dir / "a.tar");
    const fs::path out = dir / "out";

    // One block frees nothing as it goes, so the archive is kept.
    auto plan = plan_entries(archive, ArchiveUse::Extract, std::nullopt, std::make_shared<ReadProgress>());
    ASSERT_TRUE(plan) << plan.error().full_text();
    JournalPaths paths = journal_paths(archive);
    auto journal = prepare_extraction(*plan, paths, out, true, std::nullopt);
    ASSERT_TRUE(journal) << journal.error().full_text();
    const uint64_t at = fs::file_size(archive) * 9 / 10;
    testing::flip_byte(archive, at);
    const ExtractResult first =
        extract_in_place(testing::request_of(std::move(*plan), std::move(*journal), std::move(paths), {}));
    ASSERT_NE(first.error(), nullptr) << testing::run_text(first);
    EXPECT_TRUE(first.error()->is(ErrorKind::Damaged)) << first.error()->full_text();
    EXPECT_EQ(testing::first_wrong_final_file(out, reference), "");
    size_t named = 0;
    for (const auto& item : fs::directory_iterator(out / "many"))
        named += item.path().extension() != ".vantrel-part";
    EXPECT_EQ(named, 0u) << "a file got its name before the block's check";

    testing::flip_byte(archive, at);
    const ExtractResult again = testing::resume_run(archive, out);
    EXPECT_TRUE(again.completed()) << testing::run_text(again);
    EXPECT_EQ(testing::run_command("diff -r " + reference.string() + " " + out.string() + " >/dev/null"), 0);
}

TEST(UncheckedFiles, OneZstdFrameNamesTheFilesBeforeAStretchThatChangedAfterPlanning) {
    testing::TempDir dir;
    const testing::MixedArchive made =
        testing::make_mixed_archive(dir.path(), 8, 3 << 20, "zstd -q -c {in} > {out}", ".zst");
    const fs::path out = dir / "out";

    // One frame frees nothing as it goes, so the archive is kept.
    auto plan = plan_entries(made.archive, ArchiveUse::Extract, std::nullopt, std::make_shared<ReadProgress>());
    ASSERT_TRUE(plan) << plan.error().full_text();
    JournalPaths paths = journal_paths(made.archive);
    auto journal = prepare_extraction(*plan, paths, out, true, std::nullopt);
    ASSERT_TRUE(journal) << journal.error().full_text();
    // In the random files' stored blocks, which only the frame's checksum at its end would catch.
    const uint64_t at = fs::file_size(made.archive) * 3 / 4;
    testing::flip_byte(made.archive, at);
    const ExtractResult first =
        extract_in_place(testing::request_of(std::move(*plan), std::move(*journal), std::move(paths), {}));
    ASSERT_NE(first.error(), nullptr) << testing::run_text(first);
    EXPECT_TRUE(first.error()->is(ErrorKind::Damaged)) << first.error()->full_text();
    EXPECT_NE(first.error()->full_text().find("the archive changed after it was checked"), std::string::npos)
        << first.error()->full_text();
    EXPECT_EQ(testing::first_wrong_final_file(out, made.reference), "");
    EXPECT_TRUE(fs::exists(out / "big" / "nested" / "b000-rand.bin")) << "the first file waited for the frame's end";

    testing::flip_byte(made.archive, at);
    const ExtractResult again = testing::resume_run(made.archive, out);
    EXPECT_TRUE(again.completed()) << testing::run_text(again);
    EXPECT_EQ(testing::run_command("diff -r " + made.reference.string() + " " + out.string() + " >/dev/null"), 0);
}

struct CheckFreeCase {
    const char* name;
    const char* make;  // the compressor's shell command
    const char* suffix;
    size_t random_files;
    size_t random_size;
    bool one_processor;  // every unit decoded on the walk's thread, none on the pool
};

void PrintTo(const CheckFreeCase& c, std::ostream* os) { *os << c.name; }

class CheckFreeUnits : public ::testing::TestWithParam<CheckFreeCase> {};

// Such archives are refused in place, so they are kept; nothing asks a
// question between planning and extraction there, so the byte changes
// between the two here.
TEST_P(CheckFreeUnits, AUnitChangedAfterPlanningNamesNoFileOfIt) {
    const CheckFreeCase& c = GetParam();
    const auto run = [&c](const std::function<void()>& work) {
        if (!c.one_processor) return work();
        tbb::task_arena(1).execute(work);
    };
    testing::TempDir dir;
    const testing::MixedArchive made =
        testing::make_mixed_archive(dir.path(), c.random_files, c.random_size, c.make, c.suffix);
    const fs::path& archive = made.archive;
    const fs::path& reference = made.reference;
    const fs::path out = dir / "out";

    std::optional<ExtractResult> first;
    run([&] {
        auto plan = plan_entries(archive, ArchiveUse::Extract, std::nullopt, std::make_shared<ReadProgress>());
        ASSERT_TRUE(plan) << plan.error().full_text();
        JournalPaths paths = journal_paths(archive);
        auto journal = prepare_extraction(*plan, paths, out, true, std::nullopt);
        ASSERT_TRUE(journal) << journal.error().full_text();
        testing::flip_byte(archive, fs::file_size(archive) / 2);
        first = extract_in_place(testing::request_of(std::move(*plan), std::move(*journal), std::move(paths), {}));
    });
    ASSERT_TRUE(first);
    EXPECT_EQ(testing::first_wrong_final_file(out, reference), "");
    ASSERT_NE(first->error(), nullptr) << testing::run_text(*first);
    EXPECT_TRUE(first->error()->is(ErrorKind::Damaged)) << first->error()->full_text();
    EXPECT_NE(first->error()->full_text().find("the archive changed after it was checked"), std::string::npos)
        << first->error()->full_text();

    testing::flip_byte(archive, fs::file_size(archive) / 2);
    std::optional<ExtractResult> again;
    run([&] { again = testing::resume_run(archive, out); });
    EXPECT_TRUE(again->completed()) << testing::run_text(*again);
    EXPECT_EQ(testing::run_command("diff -r " + reference.string() + " " + out.string() + " >/dev/null"), 0);
}

constexpr const char* zstd_without_checksum =
    "split -n 3 -d {in} {in}.p && for p in {in}.p0*; do zstd -q --no-check -c $p; done > {out}";
constexpr const char* xz_without_check = "xz -1 --check=none --block-size=1MiB -c {in} > {out}";

INSTANTIATE_TEST_SUITE_P(
    Streams, CheckFreeUnits,
    ::testing::Values(CheckFreeCase{"ZstdFramesWithoutChecksum", zstd_without_checksum, ".zst", 8, 3 << 20, false},
                      CheckFreeCase{"ZstdFramesWithoutChecksumOneProcessor", zstd_without_checksum, ".zst", 8,
                                    3 << 20, true},
                      CheckFreeCase{"XzBlocksWithoutCheck", xz_without_check, ".xz", 4, 1 << 20, false},
                      CheckFreeCase{"XzBlocksWithoutCheckOneProcessor", xz_without_check, ".xz", 4, 1 << 20, true}),
    [](const ::testing::TestParamInfo<CheckFreeCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vantrel
