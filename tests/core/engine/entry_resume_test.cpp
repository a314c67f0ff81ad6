// One large stored or deflated ZIP entry written alone with resume points:
// points are taken (here every MiB), the archive bytes before each are
// released, a pause keeps the last point, and the next run continues from it
// to a byte-identical file.
#include "core/engine/entry_resume.h"

#include "core/engine/in_place_runs.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace vantrel {
namespace {

namespace fs = std::filesystem;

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

    // Extracts the single entry with points every MiB and pauses after `pause_after` bytes.
    void run_until_pause(uint64_t pause_after) {
        uint64_t seen = 0;
        testing::RunOptions options;
        options.pause = &pause;
        options.on_progress = [&](uint64_t n) {
            seen += n;
            if (seen >= pause_after) pause = 1;
        };
        auto started = testing::start_request(archive, dest, std::move(options));
        ASSERT_TRUE(started) << started.error().full_text();
        ExtractRequest& request = *started;
        ASSERT_EQ(request.plan.parts.size(), 1u);
        auto range = request.plan.reader->stored_range(request.plan.parts[0]);
        ASSERT_TRUE(range && *range);
        const JournalPaths paths = request.paths;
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
};

TEST_F(EntryResume, PausedEntryResumesToIdenticalBytes) {
    for (const char* level : {"-0", "-6"}) {
        SCOPED_TRACE(level);
        fs::remove_all(dest);
        make_zip(level);
        const std::string expected = testing::read_file(dir / "src" / "big.bin");
        run_until_pause(9 << 20);  // in the text half, where deflate points fall inside bytes
        if (HasFailure()) return;
        ExtractResult done = testing::resume_run(archive, dest);
        ASSERT_TRUE(done.completed()) << testing::run_text(done);
        EXPECT_EQ(testing::read_file(dest / "big.bin"), expected);
        EXPECT_FALSE(fs::exists(dest / "big.bin.vantrel-part"));
        EXPECT_FALSE(fs::exists(archive));
    }
}

TEST_F(EntryResume, ACrcMismatchAtTheEndCommitsNothing) {
    make_zip("-0");
    {
        std::string bytes = testing::read_file(archive);
        bytes[bytes.find("big.bin") + 7 + (9 << 20)] ^= 1;  // inside the stored data, past the points
        testing::write_file(archive, bytes);
    }
    auto request = testing::start_request(archive, dest);
    ASSERT_TRUE(request) << request.error().full_text();
    auto range = request->plan.reader->stored_range(request->plan.parts[0]);
    ASSERT_TRUE(range && *range);
    Result<StepEnd> ran = extract_entry_with_points(*request, 0, **range, dest, true, EntryPointSpacing{1 << 20});
    ASSERT_FALSE(ran);
    EXPECT_EQ(ran.error().full_text(), "extracting 'big.bin': its data is damaged (CRC mismatch)");
    EXPECT_FALSE(fs::exists(dest / "big.bin"));
    EXPECT_FALSE(request->journal.done);
    // Its points still name the working file, so it stays for a later run.
    EXPECT_TRUE(request->journal.resume);
    EXPECT_TRUE(fs::exists(dest / "big.bin.vantrel-part"));
}

}  // namespace
}  // namespace vantrel
