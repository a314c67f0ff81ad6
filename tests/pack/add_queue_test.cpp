// The add queue between real processes: forked children join one queue
// folder with random start delays; every path must reach exactly one leader.
#include "pack/add_queue.h"
#include "support/child_wait.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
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
// out/<index>: "L" and the NUL-ended paths for a leader, "F" for a follower,
// "T" and its own paths when another process took over from it. With
// `stop_when_leading` it stops itself once it leads, before it gathers.
pid_t start_child(const fs::path& queue, const fs::path& out, int index, std::vector<fs::path> paths,
                  std::chrono::milliseconds delay, bool stop_when_leading = false) {
    pid_t pid = ::fork();
    if (pid != 0) return pid;
    std::this_thread::sleep_for(delay);
    auto joined = join_add_queue(queue, paths, [stop_when_leading] {
        if (stop_when_leading) ::raise(SIGSTOP);
    });
    std::string text = !joined ? "E" + joined.error().full_text()
                       : joined->role == AddQueueTurn::Role::Leads     ? "L"
                       : joined->role == AddQueueTurn::Role::TakenOver ? "T"
                                                                      : "F";
    if (joined)
        for (const auto& path : joined->paths) text += path.native() + '\0';
    write_file(out / std::to_string(index), text);
    ::_exit(0);
}

struct Outcome {
    int leaders = 0;
    int followers = 0;
    int taken_over = 0;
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
        if (text[0] == 'T') ++outcome.taken_over;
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
        const int status = testing::reap_within(pid, testing::child_deadline, "a queued add").value_or(-1);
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
    ASSERT_EQ(joined->role, AddQueueTurn::Role::Leads);
    EXPECT_EQ(joined->paths, std::vector<fs::path>{"/data/report.pdf"});
    EXPECT_FALSE(fs::exists(queue / "queue.txt"));
}

TEST(AddQueue, RelativePathsBecomeAbsoluteAndOddNamesArriveUnchanged) {
    TempDir dir;
    auto queue = private_folder(dir);
    const fs::path line_feed = "/data/a\n/home/u/secret";
    const fs::path invalid = std::string("/data/caf\xFF\xFE");
    auto joined = join_add_queue(queue, {"notes.txt", line_feed, invalid, ""});
    ASSERT_TRUE(joined && joined->role == AddQueueTurn::Role::Leads);
    std::vector<fs::path> expected{line_feed, invalid, fs::current_path() / "notes.txt"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(joined->paths, expected);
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
        EXPECT_EQ(outcome.taken_over, 0);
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

int queued_records(const fs::path& queue) {
    std::error_code error;
    if (!fs::exists(queue / "queue.txt", error)) return 0;
    const std::string text = read_file(queue / "queue.txt");
    return static_cast<int>(std::count(text.begin(), text.end(), '\0'));
}

// Waits (generously) for `ready`; false when it never came.
bool wait_until(const std::function<bool()>& ready) {
    for (auto until = std::chrono::steady_clock::now() + 60s; std::chrono::steady_clock::now() < until;
         std::this_thread::sleep_for(10ms))
        if (ready()) return true;
    return false;
}

// Child 0, alone, leads and stops itself before it gathers: its pid once it
// has stopped, else 0.
pid_t start_stopped_leader(const fs::path& queue, const fs::path& out, const fs::path& path) {
    const pid_t leader = start_child(queue, out, 0, {path}, 0ms, true);
    int status = 0;
    return ::waitpid(leader, &status, WUNTRACED) == leader && WIFSTOPPED(status) ? leader : 0;
}

// A leader that has its lock but has not taken its followers' paths yet is
// killed: a follower leads in its place and every queued path arrives once,
// the dead leader's own included.
TEST(AddQueue, AFollowerLeadsWhenItsLeaderDiesBeforeTakingItsPaths) {
    for (int processes : {3, 20}) {
        SCOPED_TRACE(::testing::Message() << processes << " processes");
        TempDir dir;
        auto queue = private_folder(dir);
        fs::create_directory(dir / "out");
        const pid_t leader = start_stopped_leader(queue, dir / "out", "/files/00");
        ASSERT_GT(leader, 0);
        std::vector<pid_t> followers;
        for (int i = 1; i < processes; ++i)
            followers.push_back(start_child(queue, dir / "out", i, {fmt::format("/files/{:02}", i)}, 0ms));
        ASSERT_TRUE(wait_until([&] { return queued_records(queue) == processes; }));
        ::kill(leader, SIGKILL);
        (void)testing::reap_within(leader, testing::child_deadline, "the killed leader");
        wait_all(followers);

        Outcome outcome = collect(dir / "out");
        EXPECT_EQ(outcome.leaders, 1);
        EXPECT_EQ(outcome.followers, processes - 2);
        for (int i = 0; i < processes; ++i) EXPECT_EQ(outcome.received[fmt::format("/files/{:02}", i)], 1) << i;
        EXPECT_EQ(outcome.received.size(), static_cast<size_t>(processes));
        EXPECT_FALSE(fs::exists(queue / "queue.txt"));
    }
}

// A leader that hangs past the gathering window: its queue is taken over into
// the next round, by its waiting follower or by a new add, so every path
// reaches one leader; woken, the hung leader says that it was taken over.
TEST(AddQueue, AHangingLeadersQueueIsTakenOverAndTheLeaderLearnsIt) {
    TempDir dir;
    auto queue = private_folder(dir);
    fs::create_directory(dir / "out");
    const pid_t hung = start_stopped_leader(queue, dir / "out", "/files/hung-leader");
    ASSERT_GT(hung, 0);
    const pid_t follower = start_child(queue, dir / "out", 1, {"/files/follower"}, 0ms);
    ASSERT_TRUE(wait_until([&] { return queued_records(queue) == 2; }));
    const auto old = std::chrono::system_clock::now() - add_queue_gathering_window - 5s;
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(old.time_since_epoch()).count();
    const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ::utimensat(AT_FDCWD, (queue / "queue.txt").c_str(), times, 0);
    const pid_t next = start_child(queue, dir / "out", 2, {"/files/next"}, 0ms);
    wait_all({follower, next});

    ::kill(hung, SIGCONT);
    wait_all({hung});
    Outcome outcome = collect(dir / "out");
    EXPECT_EQ(outcome.taken_over, 1);
    EXPECT_EQ(read_file(dir / "out" / "0"), std::string("T/files/hung-leader") + '\0');
    EXPECT_GE(outcome.leaders, 1);
    for (const char* path : {"/files/hung-leader", "/files/follower", "/files/next"})
        EXPECT_EQ(outcome.received[path], 1) << path;
    EXPECT_EQ(outcome.received.size(), 3u);
}

// Paths that no living add waits for (all its processes died, or they were
// written by hand) never reach a later, unrelated archive.
TEST(AddQueue, PathsNoProcessWaitsForAreDroppedBeforeANewRound) {
    TempDir dir;
    auto queue = private_folder(dir);
    write_file(queue / "queue.txt", std::string("/files/orphan") + '\0');
    auto joined = join_add_queue(queue, {"/files/next"});
    ASSERT_TRUE(joined) << joined.error().full_text();
    ASSERT_EQ(joined->role, AddQueueTurn::Role::Leads);
    EXPECT_EQ(joined->paths, std::vector<fs::path>{"/files/next"});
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
        ASSERT_EQ(own.role, AddQueueTurn::Role::Leads);
        EXPECT_EQ(own.paths, (std::vector<fs::path>{"/data/a", "/data/b"}));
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

// Something other than a regular file as queue.txt must not block the add: it
// is refused and the process adds its own paths.
TEST(AddQueue, QueueThatIsNoRegularFileIsRefusedWithoutWaiting) {
    const struct {
        const char* what;
        void (*make)(const fs::path& queue_file);
    } cases[] = {
        {"a FIFO", [](const fs::path& q) { ASSERT_EQ(::mkfifo(q.c_str(), 0600), 0); }},
        {"a folder", [](const fs::path& q) { fs::create_directory(q); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        fs::path runtime = dir / "runtime";
        fs::create_directory(runtime);
        fs::create_directory(runtime / "vantrel-add");
        ::chmod((runtime / "vantrel-add").c_str(), 0700);
        c.make(runtime / "vantrel-add" / "queue.txt");
        auto joined = join_add_queue(runtime / "vantrel-add", {"/data/a"});
        ASSERT_FALSE(joined);
        EXPECT_NE(joined.error().full_text().find("queue.txt"), std::string::npos) << joined.error().full_text();
        ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        auto own = run_add_queue({"/data/a"});
        ::unsetenv("XDG_RUNTIME_DIR");
        ASSERT_EQ(own.role, AddQueueTurn::Role::Leads);
        EXPECT_EQ(own.paths, std::vector<fs::path>{"/data/a"});
    }
}

}  // namespace
}  // namespace vantrel::testing
