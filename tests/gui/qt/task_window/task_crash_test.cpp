// The built vantrel-gui extracting in place from the file manager's menu
// (offscreen), killed with SIGKILL at seeded moments and resumed in turn by
// itself and by `vantrel extract -y` (each resume may be killed too), then
// run to the end: the tree equals what `tar -x` makes of the same files
// (contents, folders, modes, times) and nothing of the archive or its journal
// is left. Killed while its password or replace question is open, it has
// changed nothing, and the console program then extracts it whole.
//
// A kill lands at a seeded time within a measured uninterrupted run of the
// same program. VANTREL_GUI_CRASH_POINTS sets the kills per archive kind (4
// by default); VANTREL_GUI_CRASH_SEED fixes the first seed.
#include "cli/program_fixture.h"
#include "core/engine/crash_formats.h"
#include "core/engine/extraction_fixture.h"
#include "core/journal/journal_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>

namespace vantrel::testing {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int killed_status = 128 + SIGKILL;

uint64_t env_number(const char* name, uint64_t otherwise) {
    const char* text = std::getenv(name);
    return text && *text ? std::stoull(text) : otherwise;
}

fs::path gui_program() { return program().parent_path() / "vantrel-gui"; }

enum class Runner { Window, Console };

const char* runner_name(Runner runner) { return runner == Runner::Window ? "vantrel-gui" : "vantrel"; }

// Waits for the run; one still going after `limit` (a window showing a
// failure stays open) is killed and reported as not ended.
struct BoundedEnd {
    ProgramRun run;
    bool ended = true;
};

BoundedEnd wait_at_most(BackgroundProgram& running, std::chrono::seconds limit) {
    std::atomic<bool> done{false};
    std::atomic<bool> killed{false};
    std::thread watchdog([&] {
        const Clock::time_point deadline = Clock::now() + limit;
        while (!done && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (!done) {
            killed = true;
            running.send(SIGKILL);
        }
    });
    ProgramRun run = running.wait();
    done = true;
    watchdog.join();
    return {std::move(run), !killed};
}

class TaskCrash : public TarExtraction {
protected:
    fs::path logs = dir / "logs";
    fs::path home = dir / "home";

    void SetUp() override {
        TarExtraction::SetUp();
        fs::create_directories(logs);
        fs::create_directories(home / "runtime");
        fs::permissions(home / "runtime", fs::perms::owner_all);
    }

    // The program on `archive`, in the background; the window with default
    // settings and its tick log in `ticks`.
    std::unique_ptr<BackgroundProgram> start(Runner runner, const fs::path& archive, std::vector<std::string> extra = {},
                                             const fs::path& ticks = {}) {
        // Both programs share one user's state: the record of the extractions
        // this computer started is what lets either resume the other's.
        ProgramStart start{.args = {},
                           .scratch = logs,
                           .environment = {"HOME=" + home.string(), "XDG_CONFIG_HOME=" + (home / "config").string(),
                                           "XDG_STATE_HOME=" + (home / "state").string(),
                                           "XDG_RUNTIME_DIR=" + (home / "runtime").string()},
                           .folder = archive.parent_path()};
        if (runner == Runner::Window) {
            start.binary = gui_program();
            start.args = {"--extract-here", archive.string()};
            for (std::string variable : {"QT_QPA_PLATFORM=offscreen", "QT_QUICK_BACKEND=software"})
                start.environment.push_back(variable);
            start.environment.push_back("VANTREL_TICK_LATENESS_LOG=" + ticks.string());
        } else {
            start.args = {"extract", "-y", "-q", archive.string()};
        }
        start.args.insert(start.args.end(), extra.begin(), extra.end());
        return std::make_unique<BackgroundProgram>(std::move(start));
    }

    // The milliseconds one uninterrupted run takes; its tree is checked too.
    int64_t full_run(Runner runner, const fs::path& pack, const std::string& file,
                     const std::map<std::string, std::string>& expected) {
        const fs::path run = dir / fmt::format("whole-{}", runner_name(runner));
        copy_volumes(pack, run);
        const Clock::time_point began = Clock::now();
        ProgramRun ended = wait_at_most(*start(runner, run / file), std::chrono::seconds(120)).run;
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - began).count();
        EXPECT_EQ(ended.status, 0) << runner_name(runner) << ": " << ended.err;
        EXPECT_EQ(tree_state(run / "a"), expected) << runner_name(runner) << " without a kill";
        fs::remove_all(run);
        return took;
    }

    void expect_nothing_left(const fs::path& run, const fs::path& archive) {
        const JournalPaths paths = journal_paths(archive);
        for (const fs::path& p : {paths.journal, paths.tail, paths.folders}) EXPECT_FALSE(fs::exists(p)) << p;
        EXPECT_FALSE(fs::exists(archive));
        EXPECT_EQ(working_files(run), std::vector<std::string>());
    }

    void kill_and_resume(const ArchiveKind& kind, const std::map<std::string, std::string>& expected) {
        const fs::path pack = pack_archive(src, kind);
        const int64_t window_ms = full_run(Runner::Window, pack, kind.file, expected);
        const int64_t console_ms = full_run(Runner::Console, pack, kind.file, expected);
        ASSERT_FALSE(HasFailure());

        const uint64_t points = env_number("VANTREL_GUI_CRASH_POINTS", 4);
        const uint64_t first_seed = env_number("VANTREL_GUI_CRASH_SEED", std::random_device{}());
        uint64_t kills = 0;
        for (uint64_t seed = first_seed; kills < points && !HasFailure(); ++seed) {
            SCOPED_TRACE(fmt::format("reproduce with VANTREL_GUI_CRASH_SEED={} VANTREL_GUI_CRASH_POINTS={} "
                                     "--gtest_filter=*/{}",
                                     seed, points - kills, kind.name));
            std::mt19937_64 random(seed);
            const fs::path run = dir / fmt::format("run{}", seed);
            copy_volumes(pack, run);
            const fs::path archive = run / kind.file;
            std::string made;  // the runs so far, shown with the checks
            bool completed = false;
            const uint64_t kills_here = std::uniform_int_distribution<uint64_t>(2, 4)(random);
            for (uint64_t k = 0; k < kills_here && !completed; ++k, ++kills) {
                const Runner runner = k % 2 == 0 ? Runner::Window : Runner::Console;
                const int64_t span = runner == Runner::Window ? window_ms : console_ms;
                const int64_t after = std::uniform_int_distribution<int64_t>(0, span)(random);
                made += fmt::format("{} killed after {} ms; ", runner_name(runner), after);
                auto running = start(runner, archive, {}, logs / "ticks");
                std::this_thread::sleep_for(std::chrono::milliseconds(after));
                running->send(SIGKILL);
                ProgramRun ended = running->wait();
                ASSERT_TRUE(ended.status == killed_status || ended.status == 0) << made << ended.err;
                // Killed after the journal went, on its way out: nothing is left to run.
                completed = ended.status == 0 || (!fs::exists(archive) && !fs::exists(journal_paths(archive).journal));
            }
            if (!completed) {
                const Runner last = kills_here % 2 == 0 ? Runner::Window : Runner::Console;
                made += fmt::format("{} to the end", runner_name(last));
                BoundedEnd ended = wait_at_most(*start(last, archive, {}, logs / "ticks"), std::chrono::seconds(60));
                if (!ended.ended) {
                    // The window shows why; the console program says it in words.
                    ProgramRun told = start(Runner::Console, archive)->wait();
                    FAIL() << made << ": did not end; the console program then says (status " << told.status
                           << "): " << told.err;
                }
                ASSERT_EQ(ended.run.status, 0) << made << "\n" << ended.run.err;
            }
            EXPECT_EQ(tree_state(run / "a"), expected) << made;
            expect_nothing_left(run, archive);
            if (!HasFailure()) fs::remove_all(run);
        }
    }

    // Three batches of small files and a few large ones, with set modes and times.
    void make_source() {
        shell(fmt::format("for d in $(seq 0 9); do mkdir d$d; for i in $(seq -w 0 109); do "
                          "printf 'small %s %s\\n' $d $i > d$d/f$i; done; done && "
                          "for k in 1 2 3; do head -c $((k * 1500000)) /dev/urandom > d$k/big$k; done && "
                          "chmod 750 d3 && chmod 640 d1/big1 && touch -d '2001-02-03 04:05:06' d2 d4/f000 && {}",
                          whole_second_times));
        make_tar();
    }
};

class TaskCrashKinds : public TaskCrash, public ::testing::WithParamInterface<ArchiveKind> {};

TEST_P(TaskCrashKinds, KilledAndResumedInTurnGivesTheTarTree) {
    make_source();
    kill_and_resume(GetParam(), tar_reference());
}

const std::vector<ArchiveKind> window_kinds = [] {
    std::vector<ArchiveKind> kinds;
    for (const ArchiveKind& kind : archive_kinds()) {
        const std::string name = kind.name;
        if (name == "zip" || name == "tar_gz" || name == "sevenz") kinds.push_back(kind);
    }
    return kinds;
}();

INSTANTIATE_TEST_SUITE_P(WindowKinds, TaskCrashKinds, ::testing::ValuesIn(window_kinds), kind_name);

// Ticks logged by a running window: its job has been running that long.
size_t ticks_logged(const fs::path& log) {
    std::ifstream in(log);
    return static_cast<size_t>(std::count(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>(), '\n'));
}

// Killed while a question waits for the user: the archive and the files
// already there are untouched, no journal was written, and the console
// program then extracts the archive whole.
TEST_F(TaskCrash, KilledWhileAQuestionIsOpenChangesNothing) {
    make_source();
    const auto expected = tar_reference();
    const struct {
        const char* name;
        const char* pack;
        const char* existing;  // a file already where the archive's copy goes
        std::vector<std::string> finish;
    } cases[] = {
        {"password", "zip -q -r -P right ../pack/a.zip *", nullptr, {"-p", "right"}},
        {"replace", "zip -q -r ../pack/a.zip *", "d0/f000", {"--replace"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path pack = pack_archive(src, {"question", "a.zip", c.pack});
        const fs::path run = dir / c.name;
        copy_volumes(pack, run);
        const fs::path archive = run / "a.zip";
        if (c.existing) {
            fs::create_directories((run / "a" / c.existing).parent_path());
            write_file(run / "a" / c.existing, "mine\n");
        }
        const fs::path ticks = logs / fmt::format("ticks-{}", c.name);
        auto running = start(Runner::Window, archive, {}, ticks);
        // Half a second of the job's ticks: a small archive is open by then,
        // so the worker waits on the question. A loaded machine may take long
        // to start the window.
        for (int waited = 0; ticks_logged(ticks) < 5 && waited < 6000; ++waited)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_GE(ticks_logged(ticks), 5u) << "the window's job never ran";
        running->send(SIGKILL);
        ProgramRun ended = running->wait();
        ASSERT_EQ(ended.status, killed_status) << "ended before the kill: " << ended.err;

        EXPECT_EQ(read_file(archive), read_file(pack / "a.zip"));
        EXPECT_FALSE(fs::exists(journal_paths(archive).journal));
        if (c.existing) {
            EXPECT_EQ(read_file(run / "a" / c.existing), "mine\n");
        } else {
            EXPECT_FALSE(fs::exists(run / "a"));
        }

        ProgramRun finished = start(Runner::Console, archive, c.finish)->wait();
        ASSERT_EQ(finished.status, 0) << finished.err;
        std::map<std::string, std::string> tree = tree_state(run / "a");
        std::map<std::string, std::string> wanted = expected;
        if (c.existing) {
            // A folder that was there before keeps its own time.
            const std::string folder = fs::path(c.existing).parent_path().string();
            tree.erase(folder);
            wanted.erase(folder);
        }
        EXPECT_EQ(tree, wanted);
        expect_nothing_left(run, archive);
    }
}

}  // namespace
}  // namespace vantrel::testing
