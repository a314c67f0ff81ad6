/*
 * Checks the calls that cut, release, rewrite and delete an archive's volumes against real files
 * in temporary folders, comparing sizes, bytes and exact error texts. The SmallSet cases open the
 * set first and often disturb the files afterwards, so a change has to cope with a disk that no
 * longer matches what was recorded. The release cases also count allocated blocks or read the
 * bytes back, because punching a hole leaves the file size as it was. Injected faults last as long
 * as their ScopedFault object, so the braces around them decide which calls really reach the
 * system.
 */
#include "core/archive/storage/archive_space.h"
#include "core/archive/storage/file_space.h"
#include "core/archive/storage/sparse_probe.h"
#include "core/archive/storage/volume_reader.h"
#include "platform/fault.h"

#include "support/file_holder.h"
#include "support/temp_dir.h"
#include "support/tmpfs.h"

#include <gtest/gtest.h>

#include <random>

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// The same n and seed give the same bytes, so a test can rebuild the original content later
// instead of keeping it. Random content also makes a released range, which reads as zeros, stand
// out from its neighbours.
std::string random_bytes(size_t n, unsigned seed) {
    std::mt19937_64 rng(seed);
    std::string out(n, '\0');
    for (char& c : out) c = static_cast<char>(rng());
    return out;
}

// Sorted because directory_iterator yields entries in no specified order, and the callers compare
// against a fixed list.
std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

VolumeSet open_for_writing(const fs::path& first) {
    auto set = discover_volumes(first, ArchiveUse::Extract);
    EXPECT_TRUE(set) << set.error().full_text();
    return std::move(*set);
}

// Three 100-byte volumes holding '1', '2' and '3'.
struct SmallSet : ::testing::Test {
    TempDir dir;
    // These initialisers use dir, so dir has to stay declared above them: members are initialised
    // in declaration order.
    fs::path v[3] = {dir / "s.bin.001", dir / "s.bin.002", dir / "s.bin.003"};
    // Tests that loop over cases also call this by hand to put back volumes that the previous case
    // cut or deleted.
    void SetUp() override {
        for (int i = 0; i < 3; ++i) testing::write_file(v[i], std::string(100, static_cast<char>('1' + i)));
    }
    // Each volume's size, or -1 when it is gone.
    std::vector<long> sizes() const {
        // The -1 keeps a deleted volume apart from one that still exists with 0 bytes, a
        // difference the cut to length 0 relies on.
        std::vector<long> out;
        for (const fs::path& p : v) out.push_back(fs::exists(p) ? static_cast<long>(fs::file_size(p)) : -1);
        return out;
    }
};

TEST_F(SmallSet, CutDeletesTrailingVolumesAndShortensTheOneHoldingTheCut) {
    struct Case {
        uint64_t length;
        std::vector<long> sizes;
    };
    // A cut at 150 falls 50 bytes into the second volume, so that one keeps 50 and the third goes.
    // At 100 the second volume would start exactly at the cut and hold nothing, so it is deleted
    // too. At 0 the first volume stays as an empty file, and 300 equals the full length and
    // changes nothing.
    for (const Case& c : {Case{150, {100, 50, -1}}, Case{100, {100, -1, -1}}, Case{0, {0, -1, -1}},
                          Case{300, {100, 100, 100}}}) {
        SetUp();
        VolumeSet set = open_for_writing(v[0]);
        ASSERT_TRUE(truncate_volume_set(set, c.length)) << c.length;
        EXPECT_EQ(sizes(), c.sizes) << c.length;
        EXPECT_EQ(*measure_volume_set(set), c.length);
    }
}

// A volume another process opened after the set was opened (while a question
// waited, say): every kind of change is refused before it touches anything.
TEST_F(SmallSet, AVolumeOpenedElsewhereSinceTheSetOpenedStopsTheFirstChange) {
    using Change = Status (*)(VolumeSet&);
    // Change is a plain function pointer, so these lambdas cannot capture anything; each gets its
    // set as the argument.
    const std::pair<const char*, Change> changes[] = {
        {"cut", [](VolumeSet& set) { return truncate_volume_set(set, 150); }},
        {"synced cut", [](VolumeSet& set) { return truncate_volume_set_synced(set, 150); }},
        {"release",
         [](VolumeSet& set) -> Status {
             // A release returns a flag as well as a possible error. The flag is dropped here so
             // that all five changes share one Status signature.
             auto released = release_archive_range(set, 0, 300);
             if (!released) return std::move(released).error();
             return {};
         }},
        {"write back", [](VolumeSet& set) { return write_volume_range(set, 0, std::as_bytes(std::span("x", 1))); }},
        {"delete", [](VolumeSet& set) { return delete_volume_set(std::move(set)); }},
    };
    for (const auto& [what, change] : changes) {
        SetUp();
        VolumeSet set = open_for_writing(v[0]);
        // The second volume is the one held, after the set was opened. The untouched first volume
        // then shows that the refusal came before any work, not when the change reached the busy
        // file.
        testing::FileHolder holder(v[1]);
        ASSERT_TRUE(holder.holding());
        Status refused = change(set);
        holder.close();
        ASSERT_FALSE(refused) << what;
        EXPECT_EQ(refused.error().full_text(), v[1].string() + " is in use by another program or Vantrel process")
            << what;
        EXPECT_EQ(sizes(), (std::vector<long>{100, 100, 100})) << what;
        // Sizes alone would miss the write back, which replaces one byte at offset 0 and leaves
        // the volume at 100 bytes.
        EXPECT_EQ(testing::read_file(v[0]), std::string(100, '1')) << what;
    }
}

TEST_F(SmallSet, CutFreesTheSpaceOfAVolumeAReaderHoldsOpen) {
    VolumeSet set = open_for_writing(v[0]);
    VolumeReader reader = open_volume_reader(set);
    std::vector<std::byte> buf(10);
    ASSERT_TRUE(reader.read_exact_at(250, buf));  // the reader now holds the third volume open
    // Readers of this set consult its committed length: bytes missing from a volume read as zeros
    // only from that length on. Without this line the second read at 250 would find data missing
    // and fail.
    set.set_committed_len(200);
    ASSERT_TRUE(truncate_volume_set(set, 200));
    EXPECT_FALSE(fs::exists(v[2]));
    // The open descriptor sees the emptied file, so its bytes read as released zeros.
    ASSERT_TRUE(reader.read_exact_at(250, buf));
    EXPECT_EQ(buf, std::vector<std::byte>(10));
}

TEST_F(SmallSet, SyncedCutRestoresRecordedSizes) {
    VolumeSet set = open_for_writing(v[0]);
    testing::write_file(v[1], std::string(130, '2'));  // grown by an interrupted restore
    // The cut works from the sizes recorded at opening, not those on disk: the second volume
    // returns from 130 to 100 bytes, and the third keeps 250 - 200 = 50.
    ASSERT_TRUE(truncate_volume_set_synced(set, 250));
    EXPECT_EQ(sizes(), (std::vector<long>{100, 100, 50}));
    // The next cut has to get past a volume that is already gone.
    fs::remove(v[2]);
    ASSERT_TRUE(truncate_volume_set_synced(set, 0));
    EXPECT_EQ(sizes(), (std::vector<long>{0, -1, -1}));
}

TEST_F(SmallSet, DeletingPassesOverVolumesAlreadyGone) {
    VolumeSet set = open_for_writing(v[0]);
    // A gap in the middle must not stop the deletion from reaching the third volume.
    fs::remove(v[1]);
    ASSERT_TRUE(delete_volume_set(std::move(set)));
    EXPECT_EQ(sizes(), (std::vector<long>{-1, -1, -1}));
}

TEST_F(SmallSet, DeletingAVolumeWithAnotherLinkKeepsThatLinksBytes) {
    VolumeSet set = open_for_writing(v[0]);
    // Both names share one file, so emptying the volume before unlinking it, as happens when a
    // reader holds it open, would also wipe kept.bin.
    fs::create_hard_link(v[2], dir / "kept.bin");
    ASSERT_TRUE(truncate_volume_set(set, 200));
    EXPECT_FALSE(fs::exists(v[2]));
    EXPECT_EQ(testing::read_file(dir / "kept.bin"), std::string(100, '3'));
}

TEST_F(SmallSet, WritesBackAcrossVolumesUpToWhatIsLeft) {
    VolumeSet set = open_for_writing(v[0]);
    ASSERT_TRUE(truncate_volume_set(set, 150));
    std::string bytes = std::string(10, 'x') + std::string(20, 'y');
    // The 30 bytes cover 90 to 120: ten 'x' fill the first volume up to 100, and twenty 'y'
    // overwrite the start of the second, leaving 30 of the 50 bytes the cut had kept.
    ASSERT_TRUE(write_volume_range(set, 90, platform::as_bytes(bytes)));
    EXPECT_EQ(testing::read_file(v[0]), std::string(90, '1') + std::string(10, 'x'));
    EXPECT_EQ(testing::read_file(v[1]), std::string(20, 'y') + std::string(30, '2'));

    // The set now ends at 150, so starting at 160 would leave a gap of ten bytes. The error names
    // the first volume, whichever one the offset falls in.
    auto past = write_volume_range(set, 160, platform::as_bytes("z"));
    ASSERT_FALSE(past);
    EXPECT_EQ(past.error().full_text(), v[0].string() + " is shorter than expected; refusing to write past its end");

    // Starting exactly at the end is allowed and appends: the last remaining volume grows from 50
    // to 54 bytes.
    ASSERT_TRUE(write_volume_range(set, 150, platform::as_bytes("tail")));
    EXPECT_EQ(fs::file_size(v[1]), 54u);
    EXPECT_FALSE(fs::exists(v[2]));  // deleted volumes are never recreated
}

TEST_F(SmallSet, AKeptArchiveRefusesEveryChangeAndStaysByteIdentical) {
    std::string before[3];
    for (int i = 0; i < 3; ++i) before[i] = testing::read_file(v[i]);
    const std::string refusal = "refusing to modify " + v[0].string() + ": this extraction keeps the archive";

    // Generic because the changes return different result types. An ASSERT that fails in here
    // leaves only the lambda, so the remaining changes still run.
    auto refused = [&](auto&& change) {
        VolumeSet set = open_for_writing(v[0]);
        set.keeps_archive = true;
        auto result = change(set);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().full_text(), refusal);
    };
    refused([](VolumeSet& s) { return release_archive_range(s, 0, 300); });
    refused([](VolumeSet& s) { return truncate_volume_set(s, 0); });
    refused([](VolumeSet& s) { return truncate_volume_set_synced(s, 0); });
    refused([](VolumeSet& s) { return write_volume_range(s, 0, platform::as_bytes("zz")); });
    refused([](VolumeSet& s) { return delete_volume_set(std::move(s)); });
    for (int i = 0; i < 3; ++i) EXPECT_EQ(testing::read_file(v[i]), before[i]) << v[i];
}

TEST(ReleaseFileRange, ReleasesWholeUnitsOnly) {
    TempDir dir;
    // The offsets below are worked out for a unit of 65536 and prove nothing with another one.
    if (release_unit(dir.path()) != 65536) GTEST_SKIP() << "the temporary folder's unit is not 65536";
    testing::write_file(dir / "f", random_bytes(1 << 20, 1));
    platform::File file = *platform::File::open_read_write(dir / "f");
    {
        // With every hole punch failing, only ranges that hold a whole unit reach the system.
        platform::ScopedFault punch("punch", EIO, 1);
        // The arguments are an offset and a length. Bytes 100 to 200 hold no whole unit, so the
        // call succeeds without punching; 1 to 131072 holds the unit that starts at 65536, so the
        // injected EIO comes back as an error.
        EXPECT_TRUE(*release_file_range(file, 100, 100));
        EXPECT_FALSE(release_file_range(file, 1, 131071));
    }
    {
        platform::ScopedFault unsupported("punch", EOPNOTSUPP, 1);
        // Lack of support is not an error: the call succeeds with the value false, whereas EIO
        // above gave a failed result.
        EXPECT_FALSE(*release_file_range(file, 0, 1 << 20));
    }
    // With no fault active the punch is real. The start is rounded up to 65536, so bytes 1 to
    // 65535 keep their content although they were in the requested range.
    ASSERT_TRUE(*release_file_range(file, 1, 131071));
    std::string data = testing::read_file(dir / "f");
    std::string original = random_bytes(1 << 20, 1);
    EXPECT_EQ(data.substr(0, 65536), original.substr(0, 65536));
    EXPECT_EQ(data.substr(65536, 65536), std::string(65536, '\0'));
    EXPECT_EQ(data.substr(131072), original.substr(131072));
}

TEST(ReleaseUnit, SixteenBlocksOrTheDefault) {
    TempDir dir;
    uint64_t unit = release_unit(dir.path());
    // The value depends on the file system, so only its lower bound and its divisibility by 16 are
    // checked.
    EXPECT_GE(unit, 4096u);
    EXPECT_EQ(unit % 16, 0u);
    EXPECT_EQ(release_unit(dir / "missing" / "deeper"), unit);  // measured on the nearest folder
    EXPECT_TRUE(volume_root(dir.path()));
    EXPECT_EQ(volume_root(dir.path()), volume_root(fs::temp_directory_path()));
    // Unlike release_unit, this does not fall back to the nearest existing folder.
    EXPECT_FALSE(volume_root(dir / "missing"));
}

// Releasing a range inside a two-volume set frees its blocks and reads back as
// zeros. Run in the temporary folder and on a tmpfs, each where punching works.
void check_release_frees_blocks(const fs::path& folder) {
    const size_t half = 512 * 1024;
    std::string data = random_bytes(2 * half, 7);
    fs::path v1 = folder / "p.bin.001", v2 = folder / "p.bin.002";
    testing::write_file(v1, data.substr(0, half));
    testing::write_file(v2, data.substr(half));
    ::sync();
    VolumeSet set = open_for_writing(v1);
    // File systems may allocate blocks only when data is written out, so the sync has to come
    // before this count.
    uint64_t before = *allocated_size(v1) + *allocated_size(v2);

    // The range runs from 65536 to 983040 and crosses the volume boundary at 524288, so each
    // volume gives up 458752 bytes and keeps one 65536-byte piece at its outer end.
    const uint64_t start = 65536, end = 2 * half - 65536;
    auto released = release_archive_range(set, start, end);
    ASSERT_TRUE(released) << released.error().full_text();
    if (!*released) GTEST_SKIP() << folder << " cannot release ranges";
    uint64_t after = *allocated_size(v1) + *allocated_size(v2);
    // Written as a sum because the counts are unsigned: before - after would wrap to a huge
    // number, and pass, if the allocation had grown.
    EXPECT_GE(before, after + (end - start)) << "before " << before << " after " << after;
    EXPECT_EQ(fs::file_size(v1), half);
    EXPECT_EQ(fs::file_size(v2), half);

    // No committed length is set here, so the zeros come from the holes in the files themselves.
    VolumeReader reader = open_volume_reader(set);
    std::vector<std::byte> all(2 * half);
    ASSERT_TRUE(reader.read_exact(all));
    std::string got(reinterpret_cast<const char*>(all.data()), all.size());
    EXPECT_EQ(got.substr(0, start), data.substr(0, start));
    EXPECT_EQ(got.substr(start, end - start), std::string(end - start, '\0'));
    EXPECT_EQ(got.substr(end), data.substr(end));
}

TEST(ReleaseArchiveRange, FreesBlocksInTheTemporaryFolder) {
    TempDir dir;
    check_release_frees_blocks(dir.path());
}

TEST(ReleaseArchiveRange, FreesBlocksOnATmpfs) {
    std::string why;
    auto tmpfs = testing::TmpfsMount::try_mount(8 << 20, why);
    if (!tmpfs) GTEST_SKIP() << why;
    check_release_frees_blocks(tmpfs->path());
}

TEST(ReleaseArchiveRange, AnUnsupportedReleaseStopsAtOnceAndErrorsNameTheVolume) {
    TempDir dir;
    fs::path v1 = dir / "u.bin.001", v2 = dir / "u.bin.002";
    std::string data = random_bytes(2 << 20, 5);
    testing::write_file(v1, data.substr(0, 1 << 20));
    testing::write_file(v2, data.substr(1 << 20));
    VolumeSet set = open_for_writing(v1);
    // Compared after the unsupported release, to show that the second volume was left alone once
    // the first reported no support.
    uint64_t second_before = *allocated_size(v2);
    {
        platform::ScopedFault unsupported("punch", EOPNOTSUPP, 1);
        auto released = release_archive_range(set, 0, 2 << 20);
        ASSERT_TRUE(released) << released.error().full_text();
        EXPECT_FALSE(*released);
    }
    EXPECT_EQ(*allocated_size(v2), second_before);
    EXPECT_EQ(testing::read_file(v2), data.substr(1 << 20));

    platform::ScopedFault failing("punch", EIO, 1);
    // This range lies wholly in the second volume, so the error has to name that file and not the
    // one the set was opened by.
    auto error = release_archive_range(set, 1 << 20, 2 << 20);
    ASSERT_FALSE(error);
    EXPECT_EQ(error.error().full_text(), "freeing space in " + v2.string() + ": Input/output error (os error 5)");
}

TEST(SparseProbe, FindsThatTheFolderReleasesAndLeavesNothingBehind) {
    TempDir dir;
    testing::write_file(dir / "a.zip", "x");
    SparseProbe probe = probe_sparse_release(dir / "a.zip");
    // Checked before the skip, since the probe size is reported even where the folder cannot
    // release ranges.
    EXPECT_EQ(probe.probe_size, 1048576u);
    if (!probe.releases) GTEST_SKIP() << "the temporary folder cannot release ranges";
    EXPECT_EQ(probe.unit_size, release_unit(dir.path()));
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"a.zip"});

    {
        // Where unnamed files are refused, a named probe file is made and removed.
        platform::ScopedFault no_tmpfile("open", EOPNOTSUPP, 1);
        EXPECT_TRUE(probe_sparse_release(dir / "a.zip").releases);
    }
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"a.zip"});

    // A missing folder yields a plain "does not release" with unit 0, not the answer of the
    // nearest folder above it.
    SparseProbe nowhere = probe_sparse_release(dir / "missing" / "a.zip");
    EXPECT_FALSE(nowhere.releases);
    EXPECT_EQ(nowhere.unit_size, 0u);
}

}  // namespace
}  // namespace vantrel
