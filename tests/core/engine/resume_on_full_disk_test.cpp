// A run paused well past a resume point inside an entry, on a tmpfs that
// holds the extraction with little to spare: the working file keeps the
// bytes written after the point, and without them the disk has too little
// for the rest. The next run on the same disk cuts them off before it asks
// for space, and completes to a tree identical to the source: a tar.gz,
// whose point lies in the compressed stream, and a single large deflated
// ZIP entry, whose point lies in the entry's data.
#include "core/engine/driver.h"

#include "core/engine/space_plan.h"
#include "core/engine/tar_stream_extract.h"
#include "core/journal/journal_files.h"

#include "core/engine/child_runs.h"
#include "core/engine/extraction_fixture.h"
#include "support/temp_dir.h"
#include "support/tmpfs.h"

#include <gtest/gtest.h>

#include <atomic>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using testing::result_text;
using testing::tree_state;

constexpr uint64_t mib = 1 << 20;

std::atomic<uint8_t> never_paused{0};

// Pages that compress well but not to nothing, each naming its place.
void write_pages(const fs::path& path, uint64_t size) {
    std::ofstream out(path, std::ios::binary);
    std::string chunk(mib, '\0');
    for (uint64_t at = 0; at < size; at += chunk.size()) {
        for (size_t offset = 0; offset < chunk.size(); offset += 4096) {
            const uint64_t page = (at + offset) / 4096;
            char* p = chunk.data() + offset;
            const std::string name = fmt::format("page {:010}\n", page);
            std::copy(name.begin(), name.end(), p);
            for (size_t i = name.size(); i < 4096; ++i) p[i] = static_cast<char>(page * 7 + (i / 240) * 37);
        }
        out.write(chunk.data(), static_cast<std::streamsize>(std::min<uint64_t>(chunk.size(), size - at)));
    }
}

struct Case {
    const char* archive;
    const char* long_name;
    uint64_t long_size;
    const char* make;  // run in the source folder; writes ../<archive>
    // The tmpfs's size from the archive's. For the ZIP it is a little less
    // than the archive and the entry together, so the entry is written with
    // points, and what they release of the archive makes up for it.
    std::function<uint64_t(uint64_t)> disk_size;
    uint64_t beyond_point;  // written after the committed point when the run pauses
};

TEST(PausedAfterAPoint, ResumesOnTheSameNearlyFullDisk) {
    const Case cases[] = {
        {"a.tar.gz", "long.bin", 320 * mib, "tar cf - --format=gnu a.txt long.bin | pigz -1 > ../a.tar.gz",
         [](uint64_t archive) { return archive + 320 * mib + 2 * mib; }, 24 * mib},
        {"a.zip", "big.bin", 520 * mib, "zip -q -1 ../a.zip a.txt big.bin",
         [](uint64_t archive) { return archive + 520 * mib - archive / 4; }, 48 * mib},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.archive);
        std::string why;
        auto work = testing::TmpfsMount::try_mount(c.long_size + 64 * mib, why);
        if (!work) GTEST_SKIP() << why;
        const fs::path src = *work / "src";
        fs::create_directories(src);
        testing::write_file(src / "a.txt", "a small file before the long one\n");
        write_pages(src / c.long_name, c.long_size);
        ASSERT_EQ(testing::run_command(fmt::format("cd '{}' && touch -d '2001-02-03 04:05:06' a.txt {} && {}",
                                                   src.string(), c.long_name, c.make)),
                  0);
        const auto expected = tree_state(src);
        fs::remove_all(src);
        const uint64_t archive_bytes = fs::file_size(*work / c.archive);

        auto disk = testing::TmpfsMount::try_mount(c.disk_size(archive_bytes), why);
        if (!disk) GTEST_SKIP() << why;
        const fs::path archive = *disk / c.archive;
        const fs::path dest = *disk / "out";
        fs::copy_file(*work / c.archive, archive);
        work.reset();

        // Paused once the journal holds a point and this much more is written.
        std::atomic<uint8_t> pause{0};
        uint64_t written = 0;
        ExtractResult paused = testing::start_new(
            archive, dest,
            [&](uint64_t n) {
                written += n;
                if (pause != 0 || written < resume_point_spacing + c.beyond_point) return;
                auto loaded = load_journal(journal_paths(archive));
                if (loaded && loaded->journal.resume && written >= loaded->journal.resume->written + c.beyond_point)
                    pause = 1;
            },
            &pause);
        ASSERT_TRUE(paused.paused()) << result_text(paused);

        auto loaded = load_journal(journal_paths(archive));
        ASSERT_TRUE(loaded) << loaded.error().full_text();
        ASSERT_TRUE(loaded->journal.resume) << "no resume point was committed";
        const uint64_t point = loaded->journal.resume->written;
        const fs::path working = dest / (std::string(c.long_name) + ".vantrel-part");
        ASSERT_GE(fs::file_size(working), point + c.beyond_point);
        // The rest needs more than the disk has, and less than it has once
        // the bytes after the point are gone.
        const uint64_t need = std::min(round_up_4096(c.long_size - point), 2 * mib + release_need_slack);
        const uint64_t free = *available_space(dest);
        EXPECT_LT(free, need);
        EXPECT_GE(free + fs::file_size(working) - point, need);

        ExtractResult finished = testing::resume(archive, dest, {}, &never_paused);
        ASSERT_TRUE(finished.completed()) << result_text(finished);
        EXPECT_EQ(tree_state(dest), expected);
        EXPECT_FALSE(fs::exists(archive));
        EXPECT_FALSE(fs::exists(journal_paths(archive).journal));
    }
}

}  // namespace
}  // namespace vantrel
