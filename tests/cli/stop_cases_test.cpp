// The stops that once said something untrue, each built as it happens to a
// user of the built program: a tight disk where space matters, Ctrl+C at a
// condition, and a byte changed while the run is stopped just after its
// journal appears. Each checks the whole sentence and the exit status.
#include "cli/archive_sets.h"
#include "cli/program_fixture.h"
#include "cli/terminal_fixture.h"
#include "core/journal/journal_files.h"
#include "core/session/session.h"
#include "support/changed_archive.h"
#include "support/tmpfs.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <functional>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>

namespace vantrel::cli {
namespace {

namespace fs = std::filesystem;
using testing::has;
using testing::ProgramRun;
using testing::shell_quoted;

JournalPaths paths_of(const fs::path& archive) {
    auto resolved = resolve_journal_paths(archive);
    EXPECT_TRUE(resolved) << resolved.error().full_text();
    return resolved ? resolved->second : JournalPaths{};
}

class StopCases : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"scratch", "home", "src"}) fs::create_directories(dir_ / name);
    }

    std::vector<std::string> environment() const {
        return {"HOME=" + (dir_ / "home").string(), "XDG_STATE_HOME=" + (dir_ / "home/state").string()};
    }

    ProgramRun run(std::vector<std::string> args, const fs::path& folder) {
        return testing::run_program(testing::ProgramStart{std::move(args), dir_ / "scratch", environment(), folder});
    }

    std::unique_ptr<testing::BackgroundProgram> start(std::vector<std::string> args, const fs::path& folder) {
        return std::make_unique<testing::BackgroundProgram>(
            testing::ProgramStart{std::move(args), dir_ / "scratch", environment(), folder});
    }

    void shell(const std::string& line) { ASSERT_EQ(testing::run_command(line), 0) << line; }

    // Runs `args` in `folder`, stops the program the moment `reached` holds,
    // runs `meanwhile`, and lets it go on; none when it ended first.
    std::optional<ProgramRun> stopped_when(std::vector<std::string> args, const fs::path& folder,
                                           const std::function<bool()>& reached,
                                           const std::function<void()>& meanwhile) {
        auto program = start(std::move(args), folder);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!reached()) {
            if (!program->running() || std::chrono::steady_clock::now() > deadline) {
                program->wait();
                return std::nullopt;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        if (!program->stop()) {
            program->wait();
            return std::nullopt;
        }
        meanwhile();
        program->send(SIGCONT);
        return program->wait();
    }

    // The same, the moment the archive's journal appears.
    std::optional<ProgramRun> stopped_at_journal(std::vector<std::string> args, const fs::path& folder,
                                                 const fs::path& archive, const std::function<void()>& meanwhile) {
        const JournalPaths paths = paths_of(archive);
        return stopped_when(std::move(args), folder, [&] { return fs::exists(paths.journal); }, meanwhile);
    }

    testing::TempDir dir_;
};

// A large deflated entry followed by empty files and a folder, on a disk
// with room for the entry only once its archive bytes are released: the first
// commit holds only the entries without data, yet it cuts the archive, so a
// pause inside the large entry keeps progress.
TEST_F(StopCases, APauseAfterACommitOfEntriesWithoutDataSaysProgressIsSaved) {
    std::string why;
    auto disk = testing::TmpfsMount::try_mount(900 << 20, why);
    if (!disk) GTEST_SKIP() << why;
    const fs::path folder = disk->path();
    const fs::path archive = folder / "a.zip";
    // Half random, half zeros, read through a pipe so that only the archive takes room.
    shell("cd " + shell_quoted((dir_ / "src").string()) +
          " && mkfifo big.bin && touch e1 e2 e3 e4 e5 && mkdir folder && "
          "((head -c 280M /dev/urandom; head -c 280M /dev/zero) > big.bin &) && zip -q -r -FI " +
          shell_quoted(archive.string()) + " big.bin e1 e2 e3 e4 e5 folder");
    // Above what the plan requires (565.4 MB), below the entry's 587.2 MB: the entry is written with resume points.
    const uint64_t available = fs::space(folder).available;
    ASSERT_GT(available, 576'000'000u);
    shell("head -c " + std::to_string(available - 576'000'000) + " /dev/zero > " +
          shell_quoted((folder / "filler").string()));
    const fs::path working = folder / "a" / "big.bin.vantrel-part";

    auto program = start({"extract", "-y", "--keep-free", "0", "a.zip"}, folder);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    std::error_code error;
    while (!(fs::exists(working, error) && fs::file_size(working, error) >= 30'000'000)) {
        ASSERT_TRUE(program->running() && std::chrono::steady_clock::now() < deadline)
            << "the large entry never reached 30 MB: " << program->wait().err;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    program->send(SIGINT);
    const ProgramRun paused = program->wait();

    EXPECT_EQ(paused.status, 130) << paused.out << paused.err;
    auto loaded = load_journal(paths_of(archive));
    ASSERT_TRUE(loaded) << loaded.error().full_text();
    uint64_t whole = 0;
    for (const JournalPart& part : loaded->journal.parts) whole += part.size;
    EXPECT_LT(loaded->journal.committed_len, whole);
    EXPECT_TRUE(std::regex_search(
        paused.out, std::regex("\nExtraction paused\\. Progress is saved: the entries without data are kept, and the "
                               "[0-9.]+ MB written since then will be written again when it resumes\\. Run the same "
                               "command to resume\\.\n")))
        << paused.out;
    EXPECT_FALSE(has(paused.out, "Nothing is saved yet")) << paused.out;
}

// A ZIP entry whose recorded size is 1,000 bytes too small is damage to the
// extraction as to the test: status 4 each time, and advice that does not loop.
TEST_F(StopCases, ARecordedSizeTooSmallIsDamage) {
    const fs::path folder = dir_ / "work";
    fs::create_directories(folder);
    const fs::path archive = folder / "a.zip";
    shell("cd " + shell_quoted((dir_ / "src").string()) + " && seq 1 200000 > big.txt && zip -q -6 " +
          shell_quoted(archive.string()) + " big.txt");
    std::string bytes = testing::read_file(archive);
    auto less = [&](size_t at) {
        uint32_t v = 0;
        for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(bytes[at + i]);
        v -= 1000;
        for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(v >> (8 * i));
    };
    less(bytes.find("PK\x03\x04") + 22);
    less(bytes.find("PK\x01\x02") + 24);
    testing::write_file(archive, bytes);

    const ProgramRun tested = run({"test", "a.zip"}, folder);
    EXPECT_EQ(tested.status, 4) << tested.out << tested.err;
    const std::string said =
        "error: extracting 'big.txt': it is larger than the archive records\na.zip is damaged at 'big.txt', so "
        "running the same command again would stop there too. Nothing of the archive was released: it is as it "
        "was. Nothing was extracted, and nothing else of this extraction is left.\n";
    for (int attempt = 0; attempt < 2; ++attempt) {
        const ProgramRun extracted = run({"extract", "-y", "a.zip"}, folder);
        EXPECT_EQ(extracted.status, 4) << extracted.err;
        EXPECT_EQ(extracted.err, said);
        // As it says: the archive alone is left.
        std::vector<std::string> left;
        for (const auto& item : fs::directory_iterator(folder)) left.push_back(item.path().filename().string());
        EXPECT_EQ(left, std::vector<std::string>{"a.zip"});
    }
}

// A byte of a tar.bz2 changed while the run is stopped just after its
// journal appears: one damage message, without the planning path's claim
// that the archive was not changed.
TEST_F(StopCases, ABzip2ChangedAfterItsJournalSaysItOnce) {
    const fs::path folder = dir_ / "work";
    fs::create_directories(folder);
    const auto [archive, reference] = testing::make_mixed_archive(folder, 8, 3 << 20, "bzip2 -c {in} > {out}", ".bz2");
    const uint64_t at = fs::file_size(archive) / 2;
    auto changed = stopped_at_journal({"extract", "-y", "--keep-free", "0", archive.filename().string()}, folder,
                                      archive, [&] { testing::flip_byte(archive, at); });
    if (!changed || changed->status == 0) GTEST_SKIP() << "the extraction passed the byte before it changed";
    EXPECT_EQ(changed->status, 4) << changed->err;
    EXPECT_TRUE(has(changed->err, "the archive changed after it was checked: ")) << changed->err;
    EXPECT_FALSE(has(changed->err, "not changed")) << changed->err;
    EXPECT_FALSE(has(changed->err, "Download it again")) << changed->err;
    EXPECT_TRUE(std::regex_search(
        changed->err,
        std::regex("\na\\.tar\\.bz2 is damaged( at '[^']+')?, so running the same command again would stop there "
                   "too, and `vantrel restore` cannot read it either\\. Nothing of it was released: with an undamaged "
                   "copy in its place, the same command resumes the extraction\\.\n$")))
        << changed->err;
    // Planning, which reads the archive before anything is written, keeps its own advice.
    fs::remove(paths_of(archive).journal);
    const ProgramRun tested = run({"test", archive.filename().string()}, folder);
    EXPECT_EQ(tested.status, 4) << tested.err;
    EXPECT_TRUE(has(tested.err, "; the archive is damaged and was not changed. Download it again")) << tested.err;
}

// zstd frames written without a checksum: a change after planning is seen
// only by the run that planned it, so the advice says that a rerun would not
// notice, and the rerun indeed completes.
TEST_F(StopCases, AChangedZstdWithoutChecksumsSaysARerunWouldNotNotice) {
    const fs::path folder = dir_ / "work";
    fs::create_directories(folder);
    const auto [archive, reference] = testing::make_mixed_archive(
        folder, 8, 3 << 20,
        "split -n 3 -d {in} {in}.p && for p in {in}.p0*; do zstd -q --no-check -c $p; done > {out}", ".zst");
    const uint64_t at = fs::file_size(archive) * 3 / 4;
    auto changed =
        stopped_at_journal({"extract", "-y", "--keep-archive", "--keep-free", "0", archive.filename().string()},
                           folder, archive, [&] { testing::flip_byte(archive, at); });
    if (!changed || changed->status == 0) GTEST_SKIP() << "the extraction passed the byte before it changed";
    EXPECT_EQ(changed->status, 4) << changed->err;
    EXPECT_TRUE(std::regex_search(
        changed->err,
        std::regex("\na\\.tar\\.zst changed after it was checked( at '[^']+')?\\. Its data carries no checksums, so "
                   "running the same command again would not notice the change: it would extract the changed data "
                   "without an error\\. Nothing of it was released: with an undamaged copy in its place, the same "
                   "command resumes the extraction\\.\n$")))
        << changed->err;
    const ProgramRun again = run({"extract", "-y", "--keep-free", "0", archive.filename().string()}, folder);
    EXPECT_EQ(again.status, 0) << again.err;
}

// A disk that fills while the journal's files are written, before any
// commit: a lack of space (status 3) with its advice, the archive as it was,
// and none of the journal's files left behind, half-written ones included.
TEST_F(StopCases, ADiskThatFillsWhileTheJournalIsWrittenIsALackOfSpace) {
    std::string why;
    auto disk = testing::TmpfsMount::try_mount(8 << 20, why);
    if (!disk) GTEST_SKIP() << why;
    const fs::path folder = disk->path();
    const fs::path archive = folder / "a.zip";
    // Empty files under long names: no room is needed for their data, but
    // the saved tail (the central directory) is more than 1 MB.
    const std::string name(150, 'n');
    shell("cd " + shell_quoted((dir_ / "src").string()) + " && for i in $(seq 1 6000); do : > " + name +
          "$i; done && zip -q -0 -r " + shell_quoted(archive.string()) + " .");
    const std::string before = testing::read_file(archive);
    const JournalPaths paths = paths_of(archive);
    const fs::path tail_written = paths.tail.native() + ".tmp";
    // Another program takes every free byte while the saved tail is written:
    // the plan counts the journal's files, so only such a writer fills the
    // disk before the journal is in place. A run that got past the journal
    // before it was stopped says nothing of this case and is made again.
    std::optional<ProgramRun> stopped;
    for (int attempt = 0; attempt < 5 && !stopped; ++attempt) {
        stopped = stopped_when(
            {"extract", "-y", "--keep-free", "0", "a.zip"}, folder,
            [&] { return fs::exists(tail_written) || fs::exists(paths.tail); },
            [&] {
                if (fs::exists(paths.journal)) return;
                shell("fallocate -l " + std::to_string(fs::space(folder).available) + " " +
                      shell_quoted((folder / "filler").string()));
            });
        if (!stopped || !fs::exists(folder / "filler")) {
            // The run went on to the end: put the archive back and try again.
            if (stopped) {
                ASSERT_EQ(stopped->status, 0) << stopped->out << stopped->err;
            }
            stopped.reset();
            fs::remove_all(folder / "a");
            testing::write_file(archive, before);
        }
    }
    ASSERT_TRUE(stopped) << "no run was stopped while its journal's files were written";
    const ProgramRun& run_ = *stopped;
    EXPECT_EQ(run_.status, 3) << run_.out << run_.err;
    EXPECT_TRUE(std::regex_search(
        run_.err, std::regex(R"(^error: not enough disk space to continue: the journal could not be written )"
                             R"(because the disk filled up\.\nNothing is saved yet; free up space and run it )"
                             R"(again: the extraction will start again from the beginning: writing [^\n]+\.tmp: )"
                             R"(No space left on device \(os error 28\)\n$)")))
        << run_.err;
    EXPECT_EQ(testing::read_file(archive), before);
    EXPECT_EQ(testing::working_files(folder), std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(folder / "a"));
}

// Ctrl+C at the confirmation question, before any journal: nothing changed,
// and the lines say so.
TEST_F(StopCases, CtrlCBeforeAnythingIsWrittenSaysNothingChanged) {
    const fs::path folder = dir_ / "work";
    fs::create_directories(folder);
    const fs::path archive = folder / "a.zip";
    shell("cd " + shell_quoted((dir_ / "src").string()) + " && seq 1 1000 > a.txt && zip -q " +
          shell_quoted(archive.string()) + " a.txt");
    bool interrupted = false;
    const testing::TerminalRun run = testing::drive_on_terminal(
        testing::program_child(testing::program().string(), {"extract", archive.string()}), std::chrono::seconds(60),
        [&](const std::string& shown, const testing::Terminal& terminal) {
            if (!interrupted && has(shown, "[y/N] ")) {
                ::kill(terminal.pid, SIGINT);
                interrupted = true;
            }
        });
    const std::string& shown = run.shown;
    ASSERT_TRUE(interrupted) << shown;
    EXPECT_TRUE(run.exited) << shown;
    EXPECT_EQ(run.child_status, 130) << shown;
    EXPECT_TRUE(has(shown, "Pausing now. The archive was not changed and nothing was extracted from it. Press "
                           "Ctrl+C again to exit immediately.\r\n"))
        << shown;
    EXPECT_TRUE(has(shown, "Extraction paused before anything was written. Run the same command to start it.\r\n"))
        << shown;
    EXPECT_FALSE(has(shown, "written again on resume")) << shown;
    EXPECT_FALSE(fs::exists(paths_of(archive).journal));
    EXPECT_TRUE(fs::exists(archive));
}

}  // namespace
}  // namespace vantrel::cli
