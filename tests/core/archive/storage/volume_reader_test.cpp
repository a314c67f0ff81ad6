/*
 * Reads a three-volume set as one stream and checks what a position yields: file bytes, bytes of a
 * saved tail, zeros where the archive was released, or an error. The fixture opens the set once,
 * and tests then delete, shorten or replace the volumes, so readers have to reconcile the recorded
 * layout with the disk. Readers follow later changes to the set's committed length and add to its
 * one progress count.
 */
#include "core/archive/storage/volume_reader.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <thread>

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

std::string as_text(std::span<const std::byte> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Three 100-byte volumes holding 'a', 'b' and 'c'.
struct Reader : ::testing::Test {
    TempDir dir;
    fs::path v1 = dir / "r.bin.001", v2 = dir / "r.bin.002", v3 = dir / "r.bin.003";
    VolumeSet set;
    void SetUp() override {
        testing::write_file(v1, std::string(100, 'a'));
        testing::write_file(v2, std::string(100, 'b'));
        testing::write_file(v3, std::string(100, 'c'));
        // Records a size of 100 bytes for each volume; the tests below that damage the files
        // depend on this happening first.
        auto found = discover_volumes(v1, ArchiveUse::Read);
        ASSERT_TRUE(found) << found.error().full_text();
        set = std::move(*found);
    }
    // One read of up to n bytes at pos.
    Result<std::string> read_at(VolumeReader& r, uint64_t pos, size_t n) {
        // The seek stays in effect even if the read then fails. A single read may return fewer
        // than n bytes, so the result is trimmed to what arrived.
        VT_TRY(r.seek(SeekFrom::start(pos)));
        std::vector<std::byte> buf(n);
        size_t got = VT_TRY(r.read(buf));
        return as_text(std::span(buf).first(got));
    }
};

TEST_F(Reader, JoinsVolumesWithoutCrossingTheirBoundaries) {
    VolumeReader r = open_volume_reader(set);
    // Only 10 of the 100 requested bytes come back, because a read stops at the end of its volume.
    // The next read carries on at 100 without a seek.
    EXPECT_EQ(*read_at(r, 90, 100), std::string(10, 'a'));
    std::vector<std::byte> next(100);
    EXPECT_EQ(*r.read(next), 100u);
    EXPECT_EQ(as_text(next), std::string(100, 'b'));

    std::vector<std::byte> all(300);
    ASSERT_TRUE(r.read_exact_at(0, all));
    EXPECT_EQ(as_text(all), std::string(100, 'a') + std::string(100, 'b') + std::string(100, 'c'));

    uint64_t counted = set.progress->count.load();
    EXPECT_EQ(counted, 10u + 100u + 300u);
    EXPECT_EQ(*read_at(r, 300, 10), "");
    EXPECT_EQ(set.progress->count.load(), counted);  // a read at the limit counts nothing
    // Bytes 299 and 300 are wanted but the limit is 300, so an exact read fails where a plain one
    // would be short.
    EXPECT_FALSE(r.read_exact_at(299, std::span(all).first(2)));
}

TEST_F(Reader, ServesTheSavedTailFromMemory) {
    auto tail = std::make_shared<SavedTail>();
    // The tail covers 250 to 300, so a read at 260 gets its last 40 bytes even with the third
    // volume deleted.
    tail->start = 250;
    tail->bytes.assign(50, std::byte{'T'});
    VolumeReader r = open_volume_reader(set, tail);
    EXPECT_EQ(r.limit(), 300u);
    fs::remove(v3);
    set.set_committed_len(250);
    EXPECT_EQ(*read_at(r, 260, 100), std::string(40, 'T'));
    testing::write_file(v3, std::string(100, 'c'));
    // A read that starts before the tail comes from the file up to the tail's
    // start, never from the released bytes the tail stands in for.
    EXPECT_EQ(*read_at(r, 240, 100), std::string(10, 'c'));
    EXPECT_EQ(*read_at(r, 250, 100), std::string(50, 'T'));
}

TEST_F(Reader, ReadsZerosOnlyWhereTheArchiveIsReleased) {
    VolumeReader r = open_volume_reader(set);
    std::string zeros(100, '\0');

    // Nothing is committed as released yet: a deleted volume is an error, not zeros.
    fs::remove(v3);
    auto unreleased = read_at(r, 200, 100);
    ASSERT_FALSE(unreleased);
    EXPECT_EQ(unreleased.error().short_text(), "opening " + v3.string());
    EXPECT_TRUE(unreleased.error().is_io(IoKind::NotFound));

    set.set_committed_len(150);
    // The second volume now holds only 100 to 130 of the set. From there to the committed length
    // of 150 data is missing; beyond 150 it counts as released.
    fs::resize_file(v2, 30);
    uint64_t before = set.progress->count.load();
    EXPECT_EQ(*read_at(r, 200, 100), zeros);          // deleted, beyond the committed length
    EXPECT_EQ(*read_at(r, 150, 100), zeros.substr(50));  // shortened, beyond it
    // Zeros for released ranges count as progress like real bytes: 100 from the third volume and
    // 50 from the second.
    EXPECT_EQ(set.progress->count.load(), before + 150);
    // Ten real bytes remain before the volume breaks off, so this is a short read; the error comes
    // only when a read starts at 130.
    EXPECT_EQ(*read_at(r, 120, 100), std::string(10, 'b'));

    auto cut_short = read_at(r, 130, 10);  // gone, but below the committed length
    ASSERT_FALSE(cut_short);
    EXPECT_EQ(cut_short.error().full_text(),
              v2.string() + " ends before its recorded size of 100 bytes; archive data is missing");
    EXPECT_EQ(r.position(), 130u);
}

TEST_F(Reader, ReadFailuresAreErrors) {
    fs::remove(v2);
    // Linux lets a folder be opened for reading and fails at the read itself, so this reaches the
    // read error rather than the open error.
    fs::create_directory(v2);  // a folder where a volume should be
    VolumeReader r = open_volume_reader(set);
    auto folder = read_at(r, 100, 10);
    ASSERT_FALSE(folder);
    EXPECT_EQ(folder.error().full_text(), "reading " + v2.string() + ": Is a directory (os error 21)");
    EXPECT_EQ(*read_at(r, 0, 10), std::string(10, 'a'));  // the reader stays usable
}

TEST_F(Reader, SeeksWithinTheUnsignedRange) {
    // The recorded size is 1000 although the file has 100 bytes. Seeks only do arithmetic on the
    // recorded length, so end - 22 is 978.
    VolumeList wide{{v1, 0, 1000}};
    auto thousand = open_volume_set(wide, ArchiveUse::Read);
    ASSERT_TRUE(thousand);
    VolumeReader r = open_volume_reader(*thousand);
    EXPECT_EQ(*r.seek(SeekFrom::end(-22)), 978u);
    EXPECT_EQ(*r.seek(SeekFrom::current(-978)), 0u);
    auto below = r.seek(SeekFrom::current(-1));
    ASSERT_FALSE(below);
    EXPECT_EQ(below.error().full_text(), "bad seek");
    // A refused seek leaves the position where it was.
    EXPECT_EQ(r.position(), 0u);
    // Seeking past the end is allowed; only leaving the 64-bit range fails, and reading out there
    // returns nothing.
    EXPECT_EQ(*r.seek(SeekFrom::start(UINT64_MAX)), UINT64_MAX);
    EXPECT_FALSE(r.seek(SeekFrom::current(1)));
    EXPECT_EQ(*read_at(r, 5000, 10), "");
    EXPECT_EQ(open_volume_reader(set, 42).position(), 42u);
}

TEST_F(Reader, ParallelReadersShareTheProgressCount) {
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            // Each thread has its own reader and so its own position; only the set and its count
            // are shared.
            VolumeReader r = open_volume_reader(set);
            std::vector<std::byte> all(300);
            if (!r.read_exact(all) || as_text(all).substr(100, 100) != std::string(100, 'b')) ++failures;
        });
    // The threads use locals of this test by reference, so they must finish before the totals are
    // read: 4 readers of 300 bytes make 1200.
    for (auto& t : threads) t.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(set.progress->count.load(), 1200u);
}

}  // namespace
}  // namespace vantrel
