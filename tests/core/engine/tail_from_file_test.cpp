// A ZIP and a non-solid 7z of many small files, paused after their first
// commit, once the archive's index is released and lives only in the tail
// file: the resumed run reads the index from that file. Changed in place
// after it was loaded, the tail fails the resumed plan as damage; put back,
// it resumes to a tree identical to the source.
#include "core/engine/driver.h"

#include "core/engine/resume_plan.h"
#include "core/journal/journal_files.h"

#include "core/engine/child_runs.h"
#include "core/engine/extraction_fixture.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using testing::result_text;
using testing::tree_state;

std::atomic<uint8_t> never_paused{0};

// Files of a few hundred bytes in two folders: three batches of one-file parts.
constexpr int files = 1200;

void flip_byte(const fs::path& path, uint64_t at) {
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    file.seekg(static_cast<std::streamoff>(at));
    const int byte = file.get();
    file.seekp(static_cast<std::streamoff>(at));
    file.put(static_cast<char>(byte ^ 0x20));
}

TEST(TailFromFile, AResumedRunReadsTheIndexFromTheTailFileAndRefusesItChanged) {
    testing::TempDir dir;
    const fs::path src = dir / "src";
    fs::create_directories(src / "odd");
    fs::create_directories(src / "even");
    for (int i = 0; i < files; ++i)
        testing::write_file(src / (i % 2 ? "odd" : "even") / fmt::format("f{:04}.txt", i),
                            fmt::format("file {} ", i) + std::string(200 + i % 300, static_cast<char>('a' + i % 26)));
    ASSERT_EQ(testing::run_command("cd '" + src.string() +
                                   "' && find . -exec touch -d '2001-02-03 04:05:06' {} + && "
                                   "zip -q -r ../a.zip . && 7z a -bd -ms=off -mx=1 ../a.7z . >/dev/null"),
              0);
    const auto expected = tree_state(src);

    for (const char* name : {"a.zip", "a.7z"}) {
        SCOPED_TRACE(name);
        const fs::path run = dir / "run";
        fs::create_directories(run);
        const fs::path archive = run / name;
        const fs::path dest = run / "out";
        fs::copy_file(dir / name, archive);

        // Paused inside the second batch: the first is committed and cut away.
        std::atomic<uint8_t> pause{0};
        std::atomic<int> calls{0};
        ExtractResult paused = testing::start_new(
            archive, dest, [&](uint64_t) { if (++calls == 700) pause = 1; }, &pause);
        ASSERT_TRUE(paused.paused()) << result_text(paused);
        const JournalPaths paths = journal_paths(archive);
        auto loaded = load_journal(paths);
        ASSERT_TRUE(loaded) << loaded.error().full_text();
        ASSERT_LT(fs::file_size(archive), loaded->journal.tail_start) << "the index is still in the archive";

        const uint64_t tail_size = fs::file_size(paths.tail);
        flip_byte(paths.tail, tail_size / 2);
        auto refused = plan_resume_from_journal(loaded->journal, loaded->tail, ArchiveUse::Extract, std::nullopt,
                                                std::make_shared<ReadProgress>());
        ASSERT_FALSE(refused) << "a changed tail was read";
        EXPECT_TRUE(refused.error().is(ErrorKind::Damaged)) << refused.error().full_text();
        EXPECT_NE(refused.error().full_text().find(paths.tail.native() + " does not match its journal"),
                  std::string::npos)
            << refused.error().full_text();
        flip_byte(paths.tail, tail_size / 2);

        ExtractResult finished = testing::resume(archive, dest, {}, &never_paused);
        ASSERT_TRUE(finished.completed()) << result_text(finished);
        EXPECT_EQ(tree_state(dest), expected);
        EXPECT_FALSE(fs::exists(paths.tail));
        fs::remove_all(run);
    }
}

}  // namespace
}  // namespace vantrel
