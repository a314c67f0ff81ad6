// The add queue between real processes: forked children join one queue
// folder with random start delays; every path must reach exactly one leader.
#include "pack/add_queue.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <map>
#include <random>
#include <thread>

namespace vantrel::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A child joins the queue after `delay` and leaves what it got in
// out/<index>: "L" and the NUL-ended paths for a leader, "F" for a follower.
pid_t start_child(const fs::path& queue, const fs::path& out, int index, std::vector<fs::path> paths,
                  std::chrono::milliseconds delay) {
    pid_t pid = ::fork();
    if (pid != 0) return pid;
    std::this_thread::sleep_for(delay);
    auto joined = join_add_queue(queue, paths);
    std::string text = !joined ? "E" + joined.error().full_text() : *joined ? "L" : "F";
    if (joined && *joined)
        for (const auto& path : **joined) text += path.native() + '\0';
    write_file(out / std::to_string(index), text);
    ::_exit(0);
}

struct Outcome {
    int leaders = 0;
    int followers = 0;
    std::map<std::string, int> received;  // path -> times delivered
};

Outcome collect(const fs::path& out) {
    Outcome outcome;
    for (const auto& item : fs::directory_iterator(out)) {
        std::string text = read_file(item.path());
        EXPECT_FALSE(text.empty());
        if (text.empty()) continue;
        EXPECT_NE(text[0], 'E') << text;
        if (text[0] == 'F') ++outcome.followers;
        if (text[0] != 'L') continue;
        ++outcome.leaders;
        for (size_t at = 1; at < text.size();) {
            size_t end = text.find('\0', at);
            ++outcome.received[text.substr(at, end - at)];
            at = end + 1;
        }
    }
    return outcome;
}

void wait_all(const std::vector<pid_t>& children) {
    for (pid_t pid : children) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
}

fs::path private_folder(const TempDir& dir) {
    fs::path queue = dir / "queue";
    fs::create_directory(queue);
    ::chmod(queue.c_str(), 0700);
    return queue;
}

TEST(AddQueue, OneProcessLeadsAfterTwoRoundsAndLeavesNoQueue) {
    TempDir dir;
    auto queue = private_folder(dir);
    auto begun = std::chrono::steady_clock::now();
    auto joined = join_add_queue(queue, {"/data/report.pdf", "/data/report.pdf/"});
    ASSERT_TRUE(joined) << joined.error().full_text();
    EXPECT_GE(std::chrono::steady_clock::now() - begun, 2 * add_queue_round);
    ASSERT_TRUE(joined->has_value());
    EXPECT_EQ(**joined, std::vector<fs::path>{"/data/report.pdf"});
    EXPECT_FALSE(fs::exists(queue / "queue.txt"));
}

TEST(AddQueue, RelativePathsBecomeAbsoluteAndOddNamesArriveUnchanged) {
    TempDir dir;
    auto queue = private_folder(dir);
    const fs::path line_feed = "/data/a\n/home/u/secret";
    const fs::path invalid = std::string("/data/caf\xFF\xFE");
    auto joined = join_add_queue(queue, {"notes.txt", line_feed, invalid, ""});
    ASSERT_TRUE(joined && joined->has_value());
    std::vector<fs::path> expected{line_feed, invalid, fs::current_path() / "notes.txt"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(**joined, expected);
}

TEST(AddQueue, BurstsDeliverEveryPathOnceWithOneLeaderPerBurst) {
    struct Burst {
        int processes;
        int spread_ms;
    };
    std::mt19937 random(29);
    for (const Burst& burst : {Burst{3, 0}, Burst{20, 0}, Burst{20, 900}, Burst{20, 900}, Burst{20, 900}, Burst{30, 3000},
                               Burst{30, 3000}}) {
        SCOPED_TRACE(::testing::Message() << burst.processes << " processes over " << burst.spread_ms << " ms");
        TempDir dir;
        auto queue = private_folder(dir);
        fs::create_directory(dir / "out");
        std::vector<pid_t> children;
        std::uniform_int_distribution<int> delay(0, burst.spread_ms);
        for (int i = 0; i < burst.processes; ++i)
            children.push_back(start_child(queue, dir / "out", i, {fmt::format("/files/{:02}", i)},
                                           std::chrono::milliseconds(delay(random))));
        wait_all(children);
        Outcome outcome = collect(dir / "out");
        EXPECT_EQ(outcome.leaders + outcome.followers, burst.processes);
        EXPECT_GE(outcome.leaders, 1);
        if (burst.spread_ms == 0) {
            EXPECT_EQ(outcome.leaders, 1);
        }
        for (int i = 0; i < burst.processes; ++i)
            EXPECT_EQ(outcome.received[fmt::format("/files/{:02}", i)], 1) << i;
        EXPECT_EQ(outcome.received.size(), static_cast<size_t>(burst.processes));
        EXPECT_FALSE(fs::exists(queue / "queue.txt"));
    }
}

// What an add that died left in the queue never reaches a later archive:
// the group of a killed leader, paths queued by a process that could not
// go on, and the queue of a leader that hangs past the gathering window.
TEST(AddQueue, StaleQueuesAreDiscardedBeforeANewLeaderStarts) {
    struct Case {
        const char* what;
        // Leaves a stale queue in the folder; returns a process to end afterwards, or 0.
        std::function<pid_t(const fs::path& queue, const fs::path& out)> leave;
    };
    const Case cases[] = {
        {"a killed leader and its follower",
         [](const fs::path& queue, const fs::path& out) {
             pid_t leader = start_child(queue, out, 0, {"/files/old-leader"}, 0ms);
             std::this_thread::sleep_for(100ms);
             wait_all({start_child(queue, out, 1, {"/files/old-follower"}, 0ms)});
             ::kill(leader, SIGKILL);
             ::waitpid(leader, nullptr, 0);
             return pid_t{0};
         }},
        {"paths without any leader",
         [](const fs::path& queue, const fs::path&) {
             write_file(queue / "queue.txt", std::string("/files/orphan") + '\0');
             return pid_t{0};
         }},
        {"a leader that hangs",
         [](const fs::path& queue, const fs::path& out) {
             pid_t leader = start_child(queue, out, 0, {"/files/hung-leader"}, 0ms);
             std::this_thread::sleep_for(100ms);
             ::kill(leader, SIGSTOP);
             const auto old = std::chrono::system_clock::now() - add_queue_gathering_window - 5s;
             const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(old.time_since_epoch()).count();
             const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
             ::utimensat(AT_FDCWD, (queue / "queue.txt").c_str(), times, 0);
             return leader;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        auto queue = private_folder(dir);
        fs::create_directory(dir / "out");
        const pid_t hung = c.leave(queue, dir / "out");

        auto begun = std::chrono::steady_clock::now();
        auto joined = join_add_queue(queue, {"/files/next"});
        ASSERT_TRUE(joined && joined->has_value()) << (joined ? "" : joined.error().full_text());
        EXPECT_LT(std::chrono::steady_clock::now() - begun, 5s);
        EXPECT_EQ(**joined, std::vector<fs::path>{"/files/next"});
        if (hung == 0) continue;
        // Woken, the hanging leader finds its lock taken away and gathers nothing.
        ::kill(hung, SIGCONT);
        wait_all({hung});
        EXPECT_EQ(read_file(dir / "out" / "0"), "F");
    }
}

// Each case is a runtime folder whose vantrel-add the queue must refuse.
TEST(AddQueue, UnsafeFoldersAreRefusedAndTheProcessKeepsItsPaths) {
    TempDir dir;
    fs::create_directory(dir / "elsewhere");
    ::chmod((dir / "elsewhere").c_str(), 0700);
    struct Case {
        const char* what;
        void (*make)(const fs::path& queue, const fs::path& elsewhere);
    };
    const Case cases[] = {
        {"a symbolic link", [](const fs::path& q, const fs::path& e) { fs::create_directory_symlink(e, q); }},
        {"open to others", [](const fs::path& q, const fs::path&) { fs::create_directory(q); ::chmod(q.c_str(), 0777); }},
        {"a file", [](const fs::path& q, const fs::path&) { write_file(q, ""); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::path runtime = dir / c.what;
        fs::create_directory(runtime);
        c.make(runtime / "vantrel-add", dir / "elsewhere");
        ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        EXPECT_FALSE(add_queue_folder());
        auto own = run_add_queue({"/data/b", "/data/a"});
        ASSERT_TRUE(own.has_value());
        EXPECT_EQ(*own, (std::vector<fs::path>{"/data/a", "/data/b"}));
        EXPECT_TRUE(fs::is_empty(dir / "elsewhere"));
    }

    fs::path fresh = dir / "fresh";
    fs::create_directory(fresh);
    ::setenv("XDG_RUNTIME_DIR", fresh.c_str(), 1);
    auto folder = add_queue_folder();
    ASSERT_TRUE(folder) << folder.error().full_text();
    struct stat st {};
    ASSERT_EQ(::lstat(folder->c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ::unsetenv("XDG_RUNTIME_DIR");
}

}  // namespace
}  // namespace vantrel::testing
