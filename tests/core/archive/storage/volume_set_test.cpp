/*
 * Checks how a numbered volume set is found, held for its use, rebuilt from journal parts and
 * measured again on disk. The tests share a fixture that writes three files of 100 bytes into a
 * fresh temporary folder, so recorded starts are 0, 100 and 200 and the whole set is 300 bytes.
 * Who may hold the set is tried from the test's own thread, from a second thread and from a forked
 * child that sends its error text back through a pipe. The measuring tests change the files after
 * the set was found, so they compare recorded sizes with what the disk holds now.
 */
#include "core/archive/storage/volume_set.h"

#include "support/child_wait.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <thread>

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// Three 100-byte volumes of a numbered set.
struct ThreeVolumes : ::testing::Test {
    TempDir dir;
    // The three paths are built from the folder above them, so that member has to stay declared
    // first.
    fs::path v1 = dir / "a.bin.001", v2 = dir / "a.bin.002", v3 = dir / "a.bin.003";
    void SetUp() override {
        testing::write_file(v1, std::string(100, '1'));
        testing::write_file(v2, std::string(100, '2'));
        testing::write_file(v3, std::string(100, '3'));
    }
    // The message names the first volume, whichever volume of the set a test is concerned with.
    std::string in_use() const { return v1.string() + " is in use by another program or Vantrel process"; }
};

// Opens the set for `use` in a child process; returns the child's error text ("" on success).
std::string open_in_child(const fs::path& path, ArchiveUse use) {
    int fds[2];
    if (::pipe(fds) != 0) return "pipe failed";
    pid_t pid = ::fork();
    // The child leaves through _exit, which unwinds nothing, so its copies of the parent's
    // objects, the fixture among them, are never destroyed there. Leaving this branch any other
    // way would run the rest of the test twice.
    if (pid == 0) {
        ::close(fds[0]);
        auto set = discover_volumes(path, use);
        std::string text = set ? "" : set.error().full_text();
        (void)!::write(fds[1], text.data(), text.size());
        ::_exit(0);
    }
    ::close(fds[1]);
    // This read ends only when no process has the write end open any more, which is why the parent
    // closes its own copy first. Reading comes before reaping so that a child with a long error
    // text cannot block on a full pipe while the parent waits for it to exit.
    std::string text = testing::read_until_closed(fds[0], testing::child_deadline, "the other process");
    ::close(fds[0]);
    (void)testing::reap_within(pid, testing::child_deadline, "the other process");
    return text;
}

TEST_F(ThreeVolumes, SecondWriterIsRefusedFromAnotherThreadAndProcess) {
    {
        // The inner scope keeps this set alive through every refused attempt and ends before the
        // checks on release.
        auto writer = discover_volumes(v1, ArchiveUse::Extract);
        ASSERT_TRUE(writer) << writer.error().full_text();

        std::string thread_text;
        // The thread is tried as well as the process because a lock owned by a whole process would
        // let a second writer of the same process through. Joining at once means the text is
        // complete before it is compared.
        std::thread([&] {
            auto second = discover_volumes(v1, ArchiveUse::Extract);
            thread_text = second ? "" : second.error().full_text();
        }).join();
        EXPECT_EQ(thread_text, in_use());
        EXPECT_EQ(open_in_child(v1, ArchiveUse::Extract), in_use());

        // Readers are not refused while a writer holds the set.
        EXPECT_TRUE(discover_volumes(v1, ArchiveUse::Read));
    }
    // Dropping the set releases it.
    EXPECT_EQ(open_in_child(v1, ArchiveUse::Extract), "");
    EXPECT_TRUE(discover_volumes(v1, ArchiveUse::Extract));
}

// A kept extraction only reads the archive, yet an in-place one of another
// process must not cut it meanwhile, nor a second extraction share its journal.
TEST_F(ThreeVolumes, AKeptExtractionAndAnyOtherExtractionShutEachOtherOut) {
    struct Case {
        ArchiveUse held;
        ArchiveUse other;
        bool refused;
    } cases[] = {
        {ArchiveUse::ExtractKept, ArchiveUse::Extract, true},
        {ArchiveUse::Extract, ArchiveUse::ExtractKept, true},
        {ArchiveUse::ExtractKept, ArchiveUse::ExtractKept, true},
        {ArchiveUse::ExtractKept, ArchiveUse::Read, false},
    };
    for (const Case& c : cases) {
        // A failure shows the pair as one number, the held use times ten plus the other use.
        SCOPED_TRACE(static_cast<int>(c.held) * 10 + static_cast<int>(c.other));
        // The set is dropped at the end of each round, so the next pair starts with nothing held.
        auto held = discover_volumes(v1, c.held);
        ASSERT_TRUE(held) << held.error().full_text();
        EXPECT_EQ(open_in_child(v1, c.other), c.refused ? in_use() : "");
    }
}

TEST_F(ThreeVolumes, LinkedVolumesAreRefusedForWriting) {
    fs::path real = dir / "elsewhere.bin";
    // The last volume becomes the link while the first is the one opened, so the check has to
    // cover the whole set and not just the named file.
    fs::rename(v3, real);
    fs::create_symlink(real, v3);
    auto writing = discover_volumes(v1, ArchiveUse::Extract);
    ASSERT_FALSE(writing);
    EXPECT_EQ(writing.error().full_text(),
              v3.string() + " is a link. Vantrel changes the archive file itself, so open the file the link "
                            "points to instead. Nothing was modified");
    auto reading = discover_volumes(v1, ArchiveUse::Read);
    ASSERT_TRUE(reading) << reading.error().full_text();
    // The size is that of the file the link points to, not of the link itself.
    EXPECT_EQ(reading->list().back().size, 100u);
}

TEST_F(ThreeVolumes, FindsTheVolumeWithASecondHardLink) {
    auto set = discover_volumes(v1, ArchiveUse::Read);
    ASSERT_TRUE(set);
    EXPECT_FALSE(find_multiply_linked_volume(*set));
    // The link is made after the set was found, so the link count has to be read at the time of
    // the call. The answer is the volume's own path, not the new name.
    fs::create_hard_link(v2, dir / "copy.bin");
    EXPECT_EQ(find_multiply_linked_volume(*set), v2);
}

TEST_F(ThreeVolumes, MissingAndUnreadableVolumesGiveClearErrors) {
    auto named_missing = discover_volumes(dir / "none.bin", ArchiveUse::Read);
    ASSERT_FALSE(named_missing);
    EXPECT_EQ(named_missing.error().full_text(), "reading " + (dir / "none.bin").string() + ": No such file or directory (os error 2)");

    // The missing part is the first of its set, which is an error. A missing third part passes in
    // the test that rebuilds a set from parts.
    auto from_journal = volume_set_from_parts({{dir / "gone.bin", 10}}, ArchiveUse::Read);
    ASSERT_FALSE(from_journal);
    EXPECT_EQ(from_journal.error().short_text(), "opening " + (dir / "gone.bin").string());
    EXPECT_TRUE(from_journal.error().is_io(IoKind::NotFound));

    fs::remove(v1);
    fs::create_directory(v1);  // a folder where the first volume should be
    auto folder = discover_volumes(v1, ArchiveUse::Extract);
    ASSERT_FALSE(folder);
    EXPECT_EQ(folder.error().full_text(),
              "opening " + v1.string() + " for reading and writing: Is a directory (os error 21)");

    EXPECT_FALSE(open_volume_set({}, ArchiveUse::Read));
}

TEST_F(ThreeVolumes, RebuildsFromJournalPartsWithoutLookingAtTheDisk) {
    auto found = discover_volumes(v1, ArchiveUse::Read);
    ASSERT_TRUE(found);
    auto parts = volume_parts(*found);
    ASSERT_EQ(parts.size(), 3u);
    // Only the path changes and the recorded size stays 100, so the starts still add up to 0, 100
    // and 200 although this file does not exist.
    parts[2].first = dir / "not-there.bin";
    auto rebuilt = volume_set_from_parts(parts, ArchiveUse::Read);
    ASSERT_TRUE(rebuilt) << rebuilt.error().full_text();
    EXPECT_EQ(rebuilt->list()[2].start, 200u);
    EXPECT_EQ(recorded_length(rebuilt->list()), 300u);
    EXPECT_EQ(first_volume_path(*rebuilt), v1);
    EXPECT_EQ(rebuilt->committed_len->load(), 300u);
    EXPECT_EQ(rebuilt->progress->count.load(), 0u);
}

TEST_F(ThreeVolumes, MeasuresWhatIsLeftOnDisk) {
    auto set = discover_volumes(v1, ArchiveUse::Read);
    ASSERT_TRUE(set);
    EXPECT_EQ(*measure_volume_set(*set), 300u);

    fs::remove(v3);
    fs::resize_file(v2, 40);
    // 100 bytes of the first volume and the 40 left of the second. A missing last volume shortens
    // the set and is no error.
    EXPECT_EQ(*measure_volume_set(*set), 140u);

    fs::resize_file(v2, 0);  // an emptied volume ends the set
    EXPECT_EQ(*measure_volume_set(*set), 100u);

    // The volume was recorded with 100 bytes, so 120 means that something else wrote to it.
    fs::resize_file(v2, 120);
    auto grown = measure_volume_set(*set);
    ASSERT_FALSE(grown);
    EXPECT_EQ(grown.error().full_text(), v2.string() + " has grown since extraction started and will not be modified");

    // The list begins at offset 5 where 0 is expected. With a single volume, both paths in the
    // message are the same.
    VolumeList shifted{{v1, 5, 100}};
    auto gap = measure_volume_set(shifted);
    ASSERT_FALSE(gap);
    EXPECT_EQ(gap.error().full_text(), v1.string() + " is missing a piece before " + v1.string());

    // Unlike a missing later volume, a missing first one leaves nothing to measure and is reported
    // as a read error.
    fs::remove(v1);
    auto first_gone = measure_volume_set(*set);
    ASSERT_FALSE(first_gone);
    EXPECT_EQ(first_gone.error().short_text(), "reading " + v1.string());
}

}  // namespace
}  // namespace vantrel
