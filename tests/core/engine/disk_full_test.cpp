// An in-place extraction of every archive kind on a small tmpfs that another
// program fills while the first batch is written: the run stops with the
// disk-full text and keeps its journal, and once the space is freed the next
// run completes to what `tar -x` makes of the same files (of the RAR sets,
// what bsdtar makes of them).
#include "core/engine/driver.h"

#include "core/journal/journal_files.h"

#include "core/engine/child_runs.h"
#include "core/engine/crash_formats.h"
#include "core/engine/extraction_fixture.h"
#include "support/temp_dir.h"
#include "support/tmpfs.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using testing::ArchiveKind;
using testing::RarSet;
using testing::result_text;
using testing::tree_state;

std::atomic<uint8_t> never_paused{0};

// Takes every byte the file system has left, down to the last one.
void fill_up(const fs::path& filler) {
    int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    std::vector<char> block(65536, 'x');
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    while (::write(fd, block.data(), 1) > 0) {
    }
    ::close(fd);
}

class FilledDisk : public testing::TarExtraction {
protected:
    // Extracts a copy of the archive in `pack`, started from `file`, on a
    // small tmpfs that fills at the second progress call; frees it and resumes.
    void fill_and_resume(const fs::path& pack, const std::string& file,
                         const std::map<std::string, std::string>& expected,
                         const testing::TreeState& state) {
        std::string why;
        auto disk = testing::TmpfsMount::try_mount(24 << 20, why);
        if (!disk) GTEST_SKIP() << "no size-limited tmpfs to fill: " << why;
        const fs::path run = *disk / "run";
        testing::copy_volumes(pack, run);
        const fs::path archive_copy = run / file;
        const fs::path out = run / "out";
        const fs::path filler = *disk / "filler";

        std::mutex filling;  // holds the other writers back until the disk is full
        int calls = 0;
        ExtractResult stopped = testing::start_new(
            archive_copy, out,
            [&](uint64_t) {
                std::lock_guard<std::mutex> lock(filling);
                if (++calls == 2) fill_up(filler);
            },
            &never_paused);

        ASSERT_NE(stopped.error(), nullptr) << result_text(stopped);
        EXPECT_EQ(stopped.error()->short_text().rfind("not enough disk space to continue: ", 0), 0)
            << stopped.error()->full_text();
        EXPECT_NE(stopped.error()->short_text().find(stopped.failed_at.restarts()
                                                         ? "Nothing is saved yet; free up space and run it again"
                                                         : "Progress is saved; free up space and resume the extraction"),
                  std::string::npos)
            << stopped.error()->full_text();
        auto loaded = load_journal(journal_paths(archive_copy));
        ASSERT_TRUE(loaded) << loaded.error().full_text();
        EXPECT_FALSE(loaded->journal.done);

        fs::remove(filler);
        ExtractResult resumed = testing::resume(archive_copy, out, {}, &never_paused);
        ASSERT_TRUE(resumed.completed()) << result_text(resumed);
        EXPECT_EQ(state(out), expected);
        for (auto& e : fs::directory_iterator(run)) EXPECT_EQ(e.path(), out) << "left beside the output";
    }
};

class DiskFull : public FilledDisk, public ::testing::WithParamInterface<ArchiveKind> {};

TEST_P(DiskFull, StopsWithTheDiskFullTextAndCompletesOnceSpaceIsFreed) {
    shell("for d in $(seq 0 3); do mkdir d$d; for i in $(seq -w 0 499); do echo \"file $d $i\" > d$d/f$i; done; done"
          " && head -c 1500000 /dev/urandom > d1/random && seq 1 300000 > d2/numbers && chmod 700 d3"
          " && touch -d '2001-02-03 04:05:06' d0/f007 d3 && " + std::string(testing::whole_second_times));
    make_tar();
    const auto expected = tar_reference();
    const fs::path pack = testing::pack_archive(src, GetParam());
    fill_and_resume(pack, GetParam().file, expected, [](const fs::path& out) { return tree_state(out); });
}

INSTANTIATE_TEST_SUITE_P(EveryKind, DiskFull, ::testing::ValuesIn(testing::archive_kinds()), testing::kind_name);

// The RAR sets whose data is written over several progress calls, compared
// with what bsdtar makes of them.
class RarDiskFull : public FilledDisk, public ::testing::WithParamInterface<RarSet> {};

TEST_P(RarDiskFull, StopsWithTheDiskFullTextAndCompletesOnceSpaceIsFreed) {
    if (const std::string missing = testing::missing_rar_set(GetParam()); !missing.empty()) GTEST_SKIP() << missing;
    const auto reference = testing::rar_reference(dir.path(), GetParam());
    ASSERT_FALSE(HasFailure());
    fill_and_resume(reference.pack, GetParam().first, reference.expected, reference.state);
}

std::vector<RarSet> sets_filling_mid_run() {
    std::vector<RarSet> sets;
    for (const RarSet& set : testing::rar_sets())
        if (set.fills_mid_run) sets.push_back(set);
    return sets;
}

INSTANTIATE_TEST_SUITE_P(EverySet, RarDiskFull, ::testing::ValuesIn(sets_filling_mid_run()), testing::set_name);

}  // namespace
}  // namespace vantrel
