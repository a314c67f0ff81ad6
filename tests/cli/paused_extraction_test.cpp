// Ctrl+C or a full disk during an extraction by the built program: the lines
// are checked against the journal the stop left on disk, so a stop inside a
// batch that was never committed never claims that progress is saved.
#include "cli/archive_sets.h"
#include "cli/held_pause.h"
#include "cli/program_fixture.h"
#include "core/journal/journal_files.h"
#include "core/session/session.h"
#include "support/temp_dir.h"
#include "support/tmpfs.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace vantrel::cli {
namespace {

namespace fs = std::filesystem;
using testing::has;
using testing::ProgramRun;
using testing::shell_quoted;

struct JournalLengths {
    uint64_t committed = 0;
    uint64_t whole = 0;  // the archive's length when the journal was made
};

JournalLengths journal_lengths(const fs::path& archive) {
    auto resolved = resolve_journal_paths(archive);
    EXPECT_TRUE(resolved) << resolved.error().full_text();
    if (!resolved) return {};
    auto loaded = load_journal(resolved->second);
    EXPECT_TRUE(loaded) << loaded.error().full_text();
    if (!loaded) return {};
    JournalLengths lengths{loaded->journal.committed_len, 0};
    for (const JournalPart& part : loaded->journal.parts) lengths.whole += part.size;
    return lengths;
}

// Some file of the extraction is being written below `output`.
bool writing_under(const fs::path& output) {
    std::error_code error;
    return fs::exists(output, error) && !fs::is_empty(output, error);
}

class PausedExtraction : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"scratch", "home"}) fs::create_directories(dir_ / name);
    }

    // `files` stored files of `bytes` random bytes each in ref/a, zipped as <folder>/a.zip.
    fs::path make_zip(const fs::path& folder, int files, int bytes) {
        const fs::path archive = folder / "a.zip";
        const std::string line = "cd " + shell_quoted(dir_.path().string()) + " && mkdir -p ref/a && for i in $(seq " +
                                 std::to_string(files) + "); do head -c " + std::to_string(bytes) +
                                 " /dev/urandom > ref/a/f$i.bin; done && cd ref/a && zip -q -0 " +
                                 shell_quoted(archive.string()) + " *";
        EXPECT_EQ(testing::run_command(line), 0);
        return archive;
    }

    // No reserve: the small file system's free space is all the batches get.
    std::unique_ptr<testing::BackgroundProgram> start(const fs::path& folder) {
        return std::make_unique<testing::BackgroundProgram>(testing::ProgramStart{
            {"extract", "-y", "--keep-free", "0", "a.zip"},
            dir_ / "scratch",
            {"HOME=" + (dir_ / "home").string(), "XDG_STATE_HOME=" + (dir_ / "home/state").string()},
            folder});
    }

    // Extracts <folder>/a.zip and presses Ctrl+C while its first read of the
    // archive once `ready` holds is held; none when the moment never came.
    // The hold has ended before the program is waited for.
    std::optional<ProgramRun> paused_run(const fs::path& folder, testing::ReadHold& hold,
                                         std::function<bool()> ready) {
        hold.hold_when(std::move(ready));
        auto program = start(folder);
        const bool held = testing::pause_while_held(*program, hold);
        ProgramRun paused = program->wait();
        EXPECT_TRUE(held) << "the moment to pause never came: " << paused.out << paused.err;
        if (!held) return std::nullopt;
        return paused;
    }

    // The lines of a pause, held against the journal it left.
    static void expect_pause_lines(const ProgramRun& paused, const JournalLengths& journal) {
        EXPECT_EQ(paused.status, 130) << paused.out << paused.err;
        // Without a commit the notice claims nothing; the line after the pause says what is kept.
        EXPECT_TRUE(has(paused.err, journal.committed == journal.whole
                                        ? "\nPausing now. Press Ctrl+C again to exit immediately.\n"
                                        : "\nPausing now. What was written since the last saved point is written "
                                          "again on resume. Press Ctrl+C again to exit immediately.\n"))
            << paused.err;
        EXPECT_FALSE(has(paused.err + paused.out, "after the current batch"));
        if (journal.committed == journal.whole) {
            EXPECT_FALSE(has(paused.err + paused.out, "Progress is saved")) << paused.out;
            EXPECT_TRUE(has(paused.out, "Extraction paused. Nothing is saved yet: the extraction will start again "
                                        "from the beginning, and the "))
                << paused.out;
        } else {
            EXPECT_FALSE(has(paused.out, "Nothing is saved yet")) << paused.out;
            EXPECT_TRUE(has(paused.out, "Extraction paused. Progress is saved: ") ||
                        has(paused.out, "Extraction paused. Run the same command to resume.\n"))
                << paused.out;
        }
    }

    void resume_completes(const fs::path& folder) {
        ProgramRun resumed = testing::run_program(testing::ProgramStart{
            {"extract", "-y", "--keep-free", "0", "a.zip"},
            dir_ / "scratch",
            {"HOME=" + (dir_ / "home").string(), "XDG_STATE_HOME=" + (dir_ / "home/state").string()},
            folder});
        EXPECT_EQ(resumed.status, 0) << resumed.out << resumed.err;
        EXPECT_TRUE(has(resumed.out, "  resuming: ")) << resumed.out;
        EXPECT_TRUE(testing::same_tree(dir_ / "ref/a", folder / "a"));
        EXPECT_FALSE(fs::exists(folder / "a.zip"));
    }

    testing::TempDir dir_;
};

// On a roomy disk the whole ZIP is one batch: a pause inside it leaves the
// journal's committed length at the whole archive, and nothing is saved.
TEST_F(PausedExtraction, InsideTheOnlyBatchNothingIsSavedAndTheRunStartsAgain) {
    const fs::path folder = dir_ / "roomy";
    fs::create_directories(folder);
    const fs::path archive = make_zip(folder, 100, 1'000'000);
    std::string why;
    const auto hold = testing::ReadHold::watch(archive, why);
    if (!hold) GTEST_SKIP() << why;
    const auto paused = paused_run(folder, *hold, [&] { return writing_under(folder / "a"); });
    ASSERT_TRUE(paused);
    const JournalLengths lengths = journal_lengths(archive);
    EXPECT_EQ(lengths.committed, lengths.whole);
    EXPECT_EQ(fs::file_size(archive), lengths.whole);
    expect_pause_lines(*paused, lengths);
    EXPECT_TRUE(has(paused->out, "written so far will be written again. Run the same command to start it again.\n"));
    resume_completes(folder);
}

// On a small file system the batches take only the free space: a Ctrl+C after
// the first commit keeps it, and says that progress is saved.
TEST_F(PausedExtraction, AfterACommitProgressIsSaved) {
    std::string why;
    auto disk = testing::TmpfsMount::try_mount(64 << 20, why);
    if (!disk) GTEST_SKIP() << why;
    const fs::path folder = disk->path();
    const fs::path archive = make_zip(folder, 100, 500'000);
    const auto whole = fs::file_size(archive);
    const auto hold = testing::ReadHold::watch(archive, why);
    if (!hold) GTEST_SKIP() << why;
    std::error_code gone;
    const auto paused = paused_run(folder, *hold, [&] { return fs::file_size(archive, gone) < whole || gone; });
    ASSERT_TRUE(paused);
    const JournalLengths lengths = journal_lengths(archive);
    EXPECT_LT(lengths.committed, lengths.whole);
    expect_pause_lines(*paused, lengths);
    resume_completes(folder);
}

// Another program fills the disk as soon as the journal is made: the first
// batch fails with nothing committed, and no line says that progress is saved.
TEST_F(PausedExtraction, AFullDiskInsideTheFirstBatchSaysTheRunStartsAgain) {
    std::string why;
    auto disk = testing::TmpfsMount::try_mount(96 << 20, why);
    if (!disk) GTEST_SKIP() << why;
    const fs::path folder = disk->path();
    // Fewer files than a batch holds, and little free space beyond one batch,
    // so that the disk fills well before the only batch ends.
    const fs::path archive = folder / "a.zip";
    ASSERT_EQ(testing::run_command("cd " + shell_quoted(dir_.path().string()) +
                                   " && mkdir -p ref/a && cd ref/a && head -c 30M /dev/urandom | split -b 65536 - f && "
                                   "zip -q -0 " + shell_quoted(archive.string()) + " *"),
              0);
    auto resolved = resolve_journal_paths(archive);
    ASSERT_TRUE(resolved) << resolved.error().full_text();
    const fs::path filler = folder / "filler";
    const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    std::vector<char> block(1 << 20, 'x');
    const uint64_t leave = fs::file_size(archive) * 3 / 2;
    while (fs::space(folder).available > leave + block.size())
        ASSERT_EQ(::write(fd, block.data(), block.size()), static_cast<ssize_t>(block.size()));
    auto program = start(folder);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!journal_exists(resolved->second) && program->running() &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    // Held while the disk fills, so that filling it takes no time of the batch's.
    program->stop();
    for (size_t size : {size_t{1} << 20, size_t{4096}, size_t{1}})
        while (::write(fd, block.data(), size) > 0) {
        }
    ::close(fd);
    program->send(SIGCONT);
    const ProgramRun failed = program->wait();
    if (failed.status == 0) GTEST_SKIP() << "the extraction was complete before the disk filled";

    const JournalLengths lengths = journal_lengths(archive);
    EXPECT_EQ(lengths.committed, lengths.whole);
    EXPECT_EQ(fs::file_size(archive), lengths.whole);
    // Not enough space with the archive unchanged: the status --help gives it.
    EXPECT_EQ(failed.status, 3) << failed.out << failed.err;
    const std::string said = failed.out + failed.err;
    EXPECT_TRUE(has(failed.err, "error: not enough disk space to continue: ")) << failed.err;
    EXPECT_FALSE(has(said, "Progress is saved")) << said;
    EXPECT_TRUE(has(failed.err, "Nothing is saved yet; free up space and run it again: the extraction will start "
                                "again from the beginning"))
        << failed.err;

    fs::remove(filler);
    resume_completes(folder);
}

}  // namespace
}  // namespace vantrel::cli
