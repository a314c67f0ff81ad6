// One large stored or deflated ZIP entry written alone with resume points:
// points are taken (here every MiB), the archive bytes before each are
// released, a pause keeps the last point, and the next run continues from it
// to a byte-identical file.
#include "core/engine/entry_resume.h"

#include "core/engine/leftovers.h"
#include "core/engine/resume_plan.h"
#include "core/journal/journal_files.h"

#include "core/engine/extraction_fixture.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using testing::result_text;

constexpr uint64_t entry_size = 12 << 20;

uint64_t allocated(const fs::path& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return static_cast<uint64_t>(st.st_blocks) * 512;
}

class EntryResume : public ::testing::Test {
protected:
    testing::TempDir dir;
    fs::path archive = dir / "a.zip";
    fs::path dest = dir / "out";
    std::atomic<uint8_t> pause{0};

    // Half random, half text, so deflate makes many blocks of both kinds.
    void make_zip(const char* level) {
        const fs::path src = dir / "src";
        fs::create_directories(src);
        ASSERT_EQ(testing::run_command(fmt::format(
                      "cd '{}' && (head -c {} /dev/urandom; seq 1 2000000 | head -c {}) > big.bin && zip -q {} "
                      "'{}' big.bin",
                      src.string(), entry_size / 2, entry_size / 2, level, archive.string())),
                  0);
    }

    ExtractRequest request_for(ArchivePlan plan, Journal journal, JournalPaths paths, ProgressCallback progress) {
        ExtractRequest request;
        request.plan = std::move(plan);
        request.journal = std::move(journal);
        request.paths = std::move(paths);
        request.pause = &pause;
        request.on_progress = std::move(progress);
        return request;
    }

    // Extracts the single entry with points every MiB and pauses after `pause_after` bytes.
    void run_until_pause(uint64_t pause_after) {
        auto plan = plan_entries(archive, true, std::nullopt, std::make_shared<ReadProgress>());
        ASSERT_TRUE(plan) << plan.error().full_text();
        ASSERT_EQ(plan->parts.size(), 1u);
        auto range = plan->reader->stored_range(plan->parts[0]);
        ASSERT_TRUE(range && *range);
        JournalPaths paths = journal_paths(archive);
        auto journal = prepare_extraction(*plan, paths, dest, false, std::nullopt);
        ASSERT_TRUE(journal) << journal.error().full_text();
        uint64_t seen = 0;
        ExtractRequest request = request_for(std::move(*plan), std::move(*journal), paths, [&](uint64_t n) {
            seen += n;
            if (seen >= pause_after) pause = 1;
        });
        const uint64_t before = allocated(archive);
        Result<StepEnd> ran = extract_entry_with_points(request, 0, **range, dest, true, EntryPointSpacing{1 << 20});
        ASSERT_TRUE(ran) << ran.error().full_text();
        ASSERT_EQ(*ran, StepEnd::Paused);

        auto loaded = load_journal(paths);
        ASSERT_TRUE(loaded) << loaded.error().full_text();
        ASSERT_TRUE(loaded->journal.resume);
        const Resume& point = *loaded->journal.resume;
        EXPECT_GE(point.written, 1u << 20);
        EXPECT_LT(point.written, entry_size);
        EXPECT_GE(point.bit / 8, (*range)->start);
        // The working file holds at least what the journal counts as written.
        EXPECT_GE(fs::file_size(dest / "big.bin.vantrel-part"), point.written);
        // Bytes before the point were given back (where the drive releases ranges).
        if (sparse_probe_of(request.plan).releases) {
            EXPECT_LT(allocated(archive), before);
        }
        pause = 0;
    }

    // The next run of the same extraction, through the driver.
    ExtractResult resume() {
        JournalPaths paths = journal_paths(archive);
        auto loaded = load_journal(paths);
        if (!loaded) return ExtractResult{std::move(loaded).error()};
        auto plan = plan_resume_from_journal(loaded->journal, loaded->tail, true, std::nullopt,
                                             std::make_shared<ReadProgress>());
        if (!plan) return ExtractResult{std::move(plan).error()};
        if (Status clean = scan_output_tree(*plan, dest, false); !clean) return ExtractResult{std::move(clean).error()};
        return extract_in_place(request_for(std::move(*plan), std::move(loaded->journal), paths, {}));
    }
};

TEST_F(EntryResume, PausedEntryResumesToIdenticalBytes) {
    for (const char* level : {"-0", "-6"}) {
        SCOPED_TRACE(level);
        fs::remove_all(dest);
        make_zip(level);
        const std::string expected = testing::read_file(dir / "src" / "big.bin");
        run_until_pause(9 << 20);  // in the text half, where deflate points fall inside bytes
        if (HasFailure()) return;
        ExtractResult done = resume();
        ASSERT_TRUE(done.completed()) << result_text(done);
        EXPECT_EQ(testing::read_file(dest / "big.bin"), expected);
        EXPECT_FALSE(fs::exists(dest / "big.bin.vantrel-part"));
        EXPECT_FALSE(fs::exists(archive));
    }
}

}  // namespace
}  // namespace vantrel
