// Running out of memory while extracting or testing ends with status 1 and
// "not enough memory", never a signal or "damaged", and leaves nothing wrong
// under a final name: the same command then completes the tree. Each
// allocation the engine and its decoders meet is failed in turn (the fault
// hook's allocation step, in a child running the console program's entry),
// and the program itself runs under address-space limits.
#include "cli/console_entry.h"
#include "core/archive/rar/rar_fixtures.h"
#include "core/out_of_memory.h"
#include "core/worker_thread.h"
#include "platform/fault.h"
#include "support/child_wait.h"
#include "support/test_data.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/program_fixture.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using testing::has;
using testing::shell_quoted;

struct Format {
    std::string archive;
    std::string make;  // a shell line run in the test's folder, packing src/
};

// Every format with an in-place reader, made by its usual tool, in several
// blocks or frames where the format has them.
const std::vector<Format>& formats() {
    static const std::vector<Format> all = {
        {"a.zip", "cd src && zip -qr ../a.zip ."},
        // PPMd, which ZIP entries decode through libarchive.
        {"p.zip", "cd src && 7z a -bd -tzip -mm=PPMd ../p.zip . >/dev/null"},
        {"a.7z", "cd src && 7z a -bd -mx1 -ms=on ../a.7z . >/dev/null"},
        {"a.tar.gz", "tar -C src -czf a.tar.gz ."},
        {"a.tar.bz2", "tar -C src -cf - . | lbzip2 -9 -n 4 > a.tar.bz2"},
        {"a.tar.xz", "tar -C src -cf - . | xz -T4 --block-size=512KiB > a.tar.xz"},
        {"a.tar.zst",
         "tar -C src -cf t.tar . && split -b 512K t.tar t.part. && for p in t.part.*; do zstd -q -c \"$p\"; done "
         "> a.tar.zst && rm t.tar t.part.*"},
        {"a.rar", "cp " + shell_quoted(testing::rar_fixture("test_read_format_rar5_multiple_files.rar").string()) +
                      " a.rar"},
    };
    return all;
}

struct ChildRun {
    int status;  // the exit status, or 128 plus the signal
    std::string err;
    bool met;  // the armed allocation failed
};

class OutOfMemory : public ::testing::Test {
protected:
    void SetUp() override { ::setenv("XDG_STATE_HOME", (scratch / "state").c_str(), 1); }
    void TearDown() override { ::unsetenv("XDG_STATE_HOME"); }

    // The tree every archive packs: one file of several blocks and a few small ones.
    void make_source() {
        fs::create_directories(dir / "src/d");
        testing::write_file(dir / "src/big.txt", testing::text_data(size_t{3} << 19, 1));
        testing::write_file(dir / "src/d/one.txt", testing::text_data(2000, 2));
        testing::write_file(dir / "src/d/two.txt", testing::text_data(60000, 3));
    }

    // Packs src/ as `format` and keeps a copy; for RAR, src/ is what the fixture holds.
    void make(const Format& format) {
        ASSERT_EQ(testing::run_command("cd " + shell_quoted(dir.path().string()) + " && " + format.make), 0)
            << format.make;
        if (format.archive == "a.rar") {
            fs::remove_all(dir / "src");
            fs::create_directories(dir / "src");
            ASSERT_EQ(testing::run_command("bsdtar -xf " + shell_quoted((dir / "a.rar").string()) + " -C " +
                                           shell_quoted((dir / "src").string())),
                      0);
        }
        fs::rename(dir / format.archive, dir / ("pristine-" + format.archive));
    }

    void fresh_copy(const Format& format) {
        fs::remove_all(dir / "out");
        fs::copy_file(dir / ("pristine-" + format.archive), dir / format.archive,
                      fs::copy_options::overwrite_existing);
    }

    // The console program's entry in a child, its `nth` allocation (or the
    // nth call of another fault step) from now failing (none when 0).
    ChildRun run(const std::vector<std::string>& args, int nth, std::string_view step = alloc_fault_step,
                 int errno_value = ENOMEM) {
        const fs::path err = scratch / "err";
        const fs::path met = scratch / "met";
        fs::remove(met);
        std::vector<std::string> words = {"vantrel"};
        words.insert(words.end(), args.begin(), args.end());
        const pid_t pid = fork();
        if (pid == 0) {
            const int in_fd = open("/dev/null", O_RDONLY);
            const int out_fd = open((scratch / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int err_fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (in_fd < 0 || out_fd < 0 || err_fd < 0) _exit(126);
            dup2(in_fd, 0);
            dup2(out_fd, 1);
            dup2(err_fd, 2);
            if (nth > 0) platform::arm_fault(step, errno_value, nth);
            std::vector<char*> argv;
            for (std::string& word : words) argv.push_back(word.data());
            argv.push_back(nullptr);
            int status = 0;
            const auto entry = [&] { status = cli::console_main(static_cast<int>(words.size()), argv.data()); };
            if (decode_ahead) entry();
            else tbb::task_arena(1).execute(entry);
            if (nth > 0 && !platform::fault_pending(step)) close(open(met.c_str(), O_WRONLY | O_CREAT, 0644));
            std::fflush(nullptr);
            _exit(status);
        }
        if (pid < 0) return {-1, "the child did not run", false};
        const std::optional<int> ended = testing::reap_within(pid, testing::child_deadline, "the forked run",
                                                              [&] { return testing::read_file(err); });
        if (!ended) return {-1, "the child did not end", false};
        const int raw = *ended;
        const int status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
        return {status, testing::read_file(err), fs::exists(met)};
    }

    // Every file under its final name in out/ (of `folder`, else the test's
    // folder) is the one src/ holds.
    void nothing_wrong_named(const fs::path& folder = {}) {
        const fs::path out = (folder.empty() ? dir.path() : folder) / "out";
        if (!fs::exists(out)) return;
        for (const auto& item : fs::recursive_directory_iterator(out)) {
            if (!item.is_regular_file() || has(item.path().filename().string(), ".vantrel")) continue;
            const fs::path relative = fs::relative(item.path(), out);
            ASSERT_TRUE(fs::exists(dir / "src" / relative)) << relative;
            EXPECT_EQ(testing::read_file(item.path()), testing::read_file(dir / "src" / relative)) << relative;
        }
    }

    void completed(const ChildRun& ran, const Format& format, const fs::path& folder = {}) {
        const fs::path at = folder.empty() ? dir.path() : folder;
        ASSERT_EQ(ran.status, 0) << ran.err;
        EXPECT_TRUE(testing::same_tree(dir / "src", at / "out"));
        const std::vector<std::string> left = testing::working_files(at);
        EXPECT_TRUE(left.empty()) << left.front();
        EXPECT_FALSE(fs::exists(at / format.archive));
    }

    testing::TempDir dir;
    testing::TempDir scratch;
    // Off: one pool thread, the reader's own, so no unit is decoded ahead.
    bool decode_ahead = true;
};

bool says_what_is_kept(const std::string& err) {
    return has(err, "Progress is saved") || has(err, "Nothing is saved yet") || has(err, "nothing was changed");
}

// The error stream of a stop ends with what is kept, after one error line:
// nothing said later (a second error) hides it.
bool ends_with_what_is_kept(const std::string& err) {
    std::string last = err.substr(0, err.find_last_not_of('\n') + 1);
    last = last.substr(last.rfind('\n') == std::string::npos ? 0 : last.rfind('\n') + 1);
    size_t error_lines = 0;
    for (size_t at = err.find("error:"); at != std::string::npos; at = err.find("error:", at + 1)) ++error_lines;
    return error_lines == 1 && says_what_is_kept(last);
}

constexpr int most_allocations = 300;

// In place, each allocation failed in turn: status 1 with the text and what
// is kept, only sound files named, and the same command completes the tree
// the archive holds.
TEST_F(OutOfMemory, EachFailedAllocationOfAnExtractionStopsItCleanly) {
    // A failure on a decode-ahead thread is absorbed, and which turns land
    // there depends on the threads' timing; with the reader's thread as the
    // only one of the pool, the turns in the decoders are the reader's and stop the run.
    decode_ahead = false;
    for (const Format& format : formats()) {
        SCOPED_TRACE(format.archive);
        fs::remove_all(dir / "src");
        make_source();
        make(format);
        const std::vector<std::string> args = {"extract", "-y", "-o", (dir / "out").string(),
                                               (dir / format.archive).string()};
        int failed = 0;
        for (int nth = 1;; ++nth) {
            ASSERT_LT(nth, most_allocations) << "an allocation fails however late its turn";
            SCOPED_TRACE(fmt::format("allocation {}", nth));
            fresh_copy(format);
            const ChildRun ran = run(args, nth);
            if (!ran.met) {
                completed(ran, format);
                break;
            }
            if (ran.status == 0) {
                // The engine went on with less.
                completed(ran, format);
                continue;
            }
            ++failed;
            ASSERT_EQ(ran.status, 1) << ran.err;
            EXPECT_TRUE(has(ran.err, "not enough memory")) << ran.err;
            EXPECT_TRUE(says_what_is_kept(ran.err)) << ran.err;
            EXPECT_FALSE(has(ran.err, "damaged")) << ran.err;
            nothing_wrong_named();
            completed(run(args, 0), format);
        }
        EXPECT_GE(failed, 1);
    }
}

// A test of the archive stops the same way, with status 1, never 4.
TEST_F(OutOfMemory, EachFailedAllocationOfATestIsNoDamage) {
    make_source();
    for (const Format& format : formats()) {
        SCOPED_TRACE(format.archive);
        if (format.archive == "a.rar") make_source();
        make(format);
        fresh_copy(format);
        const std::vector<std::string> args = {"test", (dir / format.archive).string()};
        for (int nth = 1;; ++nth) {
            ASSERT_LT(nth, most_allocations) << "an allocation fails however late its turn";
            SCOPED_TRACE(fmt::format("allocation {}", nth));
            const ChildRun ran = run(args, nth);
            if (!ran.met) {
                EXPECT_EQ(ran.status, 0) << ran.err;
                break;
            }
            // Where the engine went on with less, the test passed on what it decoded.
            if (ran.status == 0) continue;
            ASSERT_EQ(ran.status, 1) << ran.err;
            EXPECT_TRUE(has(ran.err, "not enough memory")) << ran.err;
            EXPECT_FALSE(has(ran.err, "damaged")) << ran.err;
        }
        fs::remove(dir / format.archive);
    }
}

// The real program under address-space limits (KiB) that bite at different
// points on these archives, the engine running fewer threads under them: it
// ends with an error of its own or completes, never by a signal, and an
// extraction stopped so is completed by the same command without the limit.
TEST_F(OutOfMemory, UnderAnAddressSpaceLimitNoRunDiesByASignal) {
    for (const Format& format : formats()) {
        SCOPED_TRACE(format.archive);
        fs::remove_all(dir / "src");
        make_source();
        make(format);
        for (const int limit : {70000, 100000, 1000000}) {
            SCOPED_TRACE(fmt::format("ulimit -v {}", limit));
            fresh_copy(format);
            const std::string program = shell_quoted(testing::program().string());
            const std::string archive = shell_quoted((dir / format.archive).string());
            const std::string out = shell_quoted((dir / "out").string());
            for (const bool testing_it : {true, false}) {
                const std::string line = testing_it ? fmt::format("ulimit -v {} && exec {} test {}", limit, program, archive)
                                                    : fmt::format("ulimit -v {} && exec {} extract -y -o {} {}", limit,
                                                                  program, out, archive);
                const testing::ProgramRun ran = testing::run_program(
                    {{"-c", line}, scratch.path(), {"XDG_STATE_HOME=" + (scratch / "state").string()}, dir.path(),
                     "/bin/sh"});
                ASSERT_TRUE(ran.status == 0 || ran.status == 1) << ran.status << "\n" << ran.err;
                if (ran.status == 1) {
                    EXPECT_TRUE(has(ran.err, "not enough memory")) << ran.err;
                }
                if (testing_it) continue;
                if (ran.status == 0) {
                    completed(ChildRun{0, ran.err, false}, format);
                    continue;
                }
                nothing_wrong_named();
                completed(run({"extract", "-y", "-o", (dir / "out").string(), (dir / format.archive).string()}, 0),
                          format);
            }
        }
    }
}

// Each thread an extraction starts (the Ctrl+C watcher, the engine's helpers
// and write-behind threads, the decoders' own) refused in turn, as the system
// refuses one it has no memory for: the run goes on without it, or stops
// with status 1, "not enough memory" and what is kept, and the same command
// then completes the tree.
TEST_F(OutOfMemory, EachThreadThatCannotStartLeavesTheRunSound) {
    for (const Format& format : formats()) {
        SCOPED_TRACE(format.archive);
        fs::remove_all(dir / "src");
        make_source();
        make(format);
        const std::vector<std::string> args = {"extract", "-y", "-o", (dir / "out").string(),
                                               (dir / format.archive).string()};
        for (int nth = 1;; ++nth) {
            ASSERT_LT(nth, most_allocations) << "a thread start fails however late its turn";
            SCOPED_TRACE(fmt::format("thread {}", nth));
            fresh_copy(format);
            const ChildRun ran = run(args, nth, thread_fault_step, EAGAIN);
            if (!ran.met || ran.status == 0) {
                completed(ran, format);
                if (!ran.met) break;
                continue;
            }
            ASSERT_EQ(ran.status, 1) << ran.err;
            EXPECT_TRUE(has(ran.err, "not enough memory")) << ran.err;
            EXPECT_TRUE(says_what_is_kept(ran.err)) << ran.err;
            EXPECT_FALSE(has(ran.err, "damaged")) << ran.err;
            nothing_wrong_named();
            completed(run(args, 0), format);
        }
    }
}

// The real program from the lowest address-space limit it starts under (the
// loader maps it just below; found here, as it differs between machines) up
// through the band where memory runs out at each step of an extraction in
// turn, then to 2 GB: every command, --version included, ends with a status
// of its own, never by a signal; what stops for memory says so, never
// "damaged"; an extraction stopped so ends with what is kept, and the same
// command without the limit completes it. The tree is three random files and
// three number lists, as ZIP (Deflate and PPMd), as a 7z of BCJ and LZMA2, and
// as tar.gz. The limits run a few at a time, each run in a folder of its own.
TEST_F(OutOfMemory, FromTheLowestStartUpLimitUpNoRunDiesByASignal) {
    const std::string program = shell_quoted(testing::program().string());
    const auto start_under = [&](int limit, const std::string& command, const fs::path& folder) {
        return std::make_unique<testing::BackgroundProgram>(testing::ProgramStart{
            {"-c", fmt::format("ulimit -v {} && exec {} {}", limit, program, command)},
            folder,
            {"XDG_STATE_HOME=" + (folder / "state").string()},
            folder,
            "/bin/sh"});
    };
    // The loader's refusal (or the shell's, to exec) is 126 or 127, before any code of the program runs.
    const auto starts = [&](int limit) { return start_under(limit, "--version", scratch.path())->wait().status < 126; };
    int refused = 4000, started = 2000000;
    ASSERT_FALSE(starts(refused));
    ASSERT_TRUE(starts(started));
    while (started - refused > 16) {
        const int middle = refused + (started - refused) / 2;
        (starts(middle) ? started : refused) = middle;
    }

    fs::create_directories(dir / "src/d");
    uint64_t x = 7;
    for (int i = 0; i < 3; ++i) {
        std::string random(300000, '\0');
        for (char& c : random) {
            x ^= x << 13, x ^= x >> 7, x ^= x << 17;
            c = static_cast<char>(x >> 24);
        }
        testing::write_file(dir / "src" / fmt::format("random{}.bin", i), random);
        std::string numbers;
        for (int n = i * 100000; numbers.size() < 590000; ++n) numbers += std::to_string(n) + "\n";
        testing::write_file(dir / "src/d" / fmt::format("numbers{}.txt", i), numbers);
    }
    const std::vector<Format> packed = {
        {"a.zip", "cd src && zip -qr ../a.zip ."},
        {"p.zip", "cd src && 7z a -bd -tzip -mm=PPMd ../p.zip . >/dev/null"},
        {"a.7z", "cd src && 7z a -bd -mx1 -ms=on ../a.7z . >/dev/null"},
        {"b.7z", "cd src && 7z a -bd -m0=BCJ -m1=LZMA2 ../b.7z . >/dev/null"},
        {"a.tar.gz", "tar -C src -czf a.tar.gz ."},
    };
    for (const Format& format : packed) make(format);

    const auto sound_end = [&](const testing::ProgramRun& ran) {
        ASSERT_TRUE(ran.status == 0 || ran.status == 1) << ran.status << "\n" << ran.err;
        EXPECT_FALSE(has(ran.err, "damaged")) << ran.err;
        if (ran.status == 1) {
            EXPECT_TRUE(has(ran.err, "not enough memory")) << ran.err;
        }
    };
    struct Run {
        Run(int limit, size_t format) : limit(limit), format(format) {}
        int limit;
        size_t format;
        testing::TempDir folder;
        std::unique_ptr<testing::BackgroundProgram> testing_it, extracting;
    };
    const auto start_run = [&](Run& run) {
        const std::string archive = packed[run.format].archive;
        fs::copy_file(dir / ("pristine-" + archive), run.folder / archive);
        fs::create_directories(run.folder / "t");
        fs::create_directories(run.folder / "s");
        run.testing_it = start_under(run.limit, "test " + shell_quoted((dir / ("pristine-" + archive)).string()),
                                     run.folder / "t");
        run.extracting = start_under(run.limit,
                                     fmt::format("extract -y --keep-free 0 -o {} {}",
                                                 shell_quoted((run.folder / "out").string()),
                                                 shell_quoted((run.folder / archive).string())),
                                     run.folder / "s");
    };
    // True when the extraction completed under the limit; else the same
    // command without it is started, for finish_run.
    const auto check_run = [&](Run& run) {
        SCOPED_TRACE(fmt::format("ulimit -v {}, {}", run.limit, packed[run.format].archive));
        sound_end(run.testing_it->wait());
        const testing::ProgramRun ran = run.extracting->wait();
        sound_end(ran);
        if (ran.status == 0) {
            completed(ChildRun{0, ran.err, false}, packed[run.format], run.folder.path());
            return true;
        }
        EXPECT_TRUE(ends_with_what_is_kept(ran.err)) << ran.err;
        nothing_wrong_named(run.folder.path());
        run.extracting = std::make_unique<testing::BackgroundProgram>(testing::ProgramStart{
            {"extract", "-y", "--keep-free", "0", "-o", (run.folder / "out").string(),
             (run.folder / packed[run.format].archive).string()},
            run.folder / "s",
            {"XDG_STATE_HOME=" + (run.folder / "s/state").string()},
            run.folder / "s"});
        return false;
    };
    const auto finish_run = [&](Run& run) {
        SCOPED_TRACE(fmt::format("ulimit -v {}, {}, then without it", run.limit, packed[run.format].archive));
        const testing::ProgramRun again = run.extracting->wait();
        completed(ChildRun{again.status, again.err, false}, packed[run.format], run.folder.path());
    };
    // Each format steps up until it has extracted whole over several steps,
    // and no further than a bound, a few limits at a time; then every format
    // runs under a few large limits.
    constexpr int step = 400, most_steps = 150, whole_over = 4, limits_at_once = 4;
    std::vector<int> whole_steps(packed.size(), 0);  // the steps in a row each format extracted whole
    for (int first = 0; first < most_steps; first += limits_at_once) {
        std::vector<std::unique_ptr<Run>> runs;
        std::vector<std::unique_ptr<testing::BackgroundProgram>> versions;
        for (int k = first; k < first + limits_at_once && k < most_steps; ++k) {
            const int limit = started + k * step;
            fs::create_directories(scratch / fmt::format("v{}", k - first));
            versions.push_back(start_under(limit, "--version", scratch / fmt::format("v{}", k - first)));
            for (size_t f = 0; f < packed.size(); ++f)
                if (whole_steps[f] < whole_over) runs.push_back(std::make_unique<Run>(limit, f));
        }
        if (runs.empty()) break;
        for (auto& run : runs) start_run(*run);
        for (auto& version : versions) sound_end(version->wait());
        for (auto& run : runs) {
            const bool whole = check_run(*run);
            whole_steps[run->format] = whole ? whole_steps[run->format] + 1 : 0;
            if (whole) run.reset();
        }
        for (auto& run : runs)
            if (run) finish_run(*run);
        if (::testing::Test::HasFailure()) return;
    }
    for (const int limit : {100000, 400000, 2000000}) {
        if (limit <= started + most_steps * step) continue;
        SCOPED_TRACE(fmt::format("ulimit -v {}", limit));
        sound_end(start_under(limit, "--version", scratch.path())->wait());
        std::vector<std::unique_ptr<Run>> runs;
        for (size_t f = 0; f < packed.size(); ++f) runs.push_back(std::make_unique<Run>(limit, f));
        for (auto& run : runs) start_run(*run);
        for (auto& run : runs)
            if (check_run(*run)) run.reset();
        for (auto& run : runs)
            if (run) finish_run(*run);
    }
}

// An ordinary user's program under each cap on the user's threads from one
// (the program's own) up to past what the engine and the pool start: a thread
// the system refuses is memory, never damage, wherever it is started (the
// thread pool's workers included); each error is one line; an extraction
// stopped so says what is kept, and the same command without the cap
// completes it. Each cap's run has a user id of its own, which no other
// process counts against, and runs beside the others.
TEST_F(OutOfMemory, UnderEachCapOnThreadsARefusedThreadIsNoDamage) {
    make_source();
    const std::vector<std::string> names = {"a.zip", "p.zip", "a.7z", "a.tar.gz", "a.tar.xz", "a.tar.zst"};
    for (const std::string& name : names) {
        const auto format = std::find_if(formats().begin(), formats().end(),
                                         [&](const Format& f) { return f.archive == name; });
        ASSERT_NE(format, formats().end());
        make(*format);
    }
    constexpr int most_threads = 20;
    const int first_user = 42000 + static_cast<int>(getpid() % 1000) * most_threads;
    struct Slot {
        testing::TempDir folder;
        std::unique_ptr<testing::BackgroundProgram> program;
    };
    const auto start_capped = [&](Slot& slot, int cap, const std::vector<std::string>& command) {
        const std::string user = std::to_string(first_user + cap);
        fs::create_directories(slot.folder / "s");
        ASSERT_EQ(
            testing::run_command(fmt::format("chown -R {0}:{0} {1}", user, shell_quoted(slot.folder.path().string()))),
            0);
        std::vector<std::string> args = {fmt::format("--nproc={0}:{0}", cap), "/usr/bin/setpriv", "--reuid=" + user,
                                         "--regid=" + user, "--clear-groups", testing::program().string()};
        args.insert(args.end(), command.begin(), command.end());
        slot.program = std::make_unique<testing::BackgroundProgram>(
            testing::ProgramStart{args, slot.folder / "s", {"XDG_STATE_HOME=" + (slot.folder / "s/state").string()},
                                  slot.folder / "s", "/usr/bin/prlimit"});
    };
    const auto one_error_line = [](const std::string& err) {
        size_t lines = 0;
        for (size_t at = err.find("error:"); at != std::string::npos; at = err.find("error:", at + 1)) ++lines;
        return lines == 1;
    };
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const Format& format = *std::find_if(formats().begin(), formats().end(),
                                             [&](const Format& f) { return f.archive == name; });
        for (const bool testing_it : {true, false}) {
            std::vector<Slot> slots(most_threads);
            for (int cap = 1; cap <= most_threads; ++cap) {
                Slot& slot = slots[cap - 1];
                fs::copy_file(dir / ("pristine-" + name), slot.folder / name);
                const std::string archive = (slot.folder / name).string();
                start_capped(slot, cap,
                             testing_it ? std::vector<std::string>{"test", archive}
                                        : std::vector<std::string>{"extract", "-y", "--keep-free", "0", "-o",
                                                                   (slot.folder / "out").string(), archive});
            }
            for (int cap = 1; cap <= most_threads; ++cap) {
                SCOPED_TRACE(fmt::format("{} under --nproc={}", testing_it ? "test" : "extract", cap));
                Slot& slot = slots[cap - 1];
                const testing::ProgramRun ran = slot.program->wait();
                ASSERT_TRUE(ran.status == 0 || ran.status == 1) << ran.status << "\n" << ran.err;
                EXPECT_FALSE(has(ran.err, "damaged")) << ran.err;
                if (ran.status == 1) {
                    EXPECT_TRUE(has(ran.err, "not enough memory")) << ran.err;
                    EXPECT_TRUE(one_error_line(ran.err)) << ran.err;
                }
                if (testing_it) continue;
                if (ran.status == 1) {
                    EXPECT_TRUE(ends_with_what_is_kept(ran.err)) << ran.err;
                    nothing_wrong_named(slot.folder.path());
                    const testing::ProgramRun again = testing::run_program(
                        {{"extract", "-y", "--keep-free", "0", "-o", (slot.folder / "out").string(),
                          (slot.folder / name).string()},
                         slot.folder / "s",
                         {"XDG_STATE_HOME=" + (slot.folder / "s/state").string()},
                         slot.folder / "s"});
                    completed(ChildRun{again.status, again.err, false}, format, slot.folder.path());
                } else {
                    completed(ChildRun{0, ran.err, false}, format, slot.folder.path());
                }
            }
        }
    }
}

}  // namespace
}  // namespace vantrel
