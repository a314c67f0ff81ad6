#include "cli/pause_watcher.h"

#include "cli/console_flags.h"
#include "support/child_wait.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace vantrel::cli {
namespace {

using namespace std::chrono_literals;

const std::string notice =
    "\nPausing now. What was written since the last saved point is written again on resume. Press Ctrl+C again to "
    "exit immediately.\n";

struct ChildOutcome {
    int status = -1;
    std::string err;
};

// The watcher is process-wide and can be installed once, so every case runs in
// a child of its own; the child's stderr is captured.
ChildOutcome run_in_child(const std::function<int()>& body) {
    int pipe_fds[2];
    EXPECT_EQ(pipe(pipe_fds), 0);
    pid_t pid = fork();
    if (pid == 0) {
        close(pipe_fds[0]);
        dup2(pipe_fds[1], STDERR_FILENO);
        close(pipe_fds[1]);
        _exit(body());
    }
    close(pipe_fds[1]);
    ChildOutcome outcome;
    outcome.err = testing::read_until_closed(pipe_fds[0], testing::child_deadline, "the watcher's child");
    close(pipe_fds[0]);
    const int status = testing::reap_within(pid, testing::child_deadline, "the watcher's child").value_or(-1);
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
    return outcome;
}

// The watcher writes its notice before it sets the flag, so the notice is out once this holds.
bool wait_for_pause() {
    for (int i = 0; i < 3000 && PAUSE.load() == 0; ++i) std::this_thread::sleep_for(10ms);
    return PAUSE.load() != 0;
}

TEST(PauseWatcher, FirstCtrlCSetsPauseAndTheProcessGoesOn) {
    ChildOutcome outcome = run_in_child([] {
        if (!install_ctrl_c_watcher()) return 10;
        if (install_ctrl_c_watcher()) return 11;  // once per process
        raise(SIGINT);
        if (!wait_for_pause()) return 12;
        return 0;
    });
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.err, notice);
}

// Before a journal exists and anything is written, the notice says that nothing changed.
TEST(PauseWatcher, BeforeAnythingIsWrittenTheNoticeSaysTheArchiveIsUnchanged) {
    ChildOutcome outcome = run_in_child([] {
        if (!install_ctrl_c_watcher()) return 10;
        set_archive_untouched(true);
        raise(SIGINT);
        if (!wait_for_pause()) return 12;
        return 0;
    });
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.err,
              "\nPausing now. The archive was not changed and nothing was extracted from it. Press Ctrl+C again to "
              "exit immediately.\n");
}

TEST(PauseWatcher, QuietStillShowsTheNotice) {
    ChildOutcome outcome = run_in_child([] {
        QUIET = 1;
        if (!install_ctrl_c_watcher()) return 10;
        raise(SIGINT);
        if (!wait_for_pause()) return 12;
        return 0;
    });
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.err, notice);
}

TEST(PauseWatcher, SecondCtrlCExitsWith130AndRestoresTheTerminal) {
    int master = -1;
    int slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    termios original{};
    ASSERT_EQ(tcgetattr(slave, &original), 0);
    ASSERT_NE(original.c_lflag & ECHO, 0u);

    ChildOutcome outcome = run_in_child([&] {
        if (!install_ctrl_c_watcher()) return 10;
        // As a hidden-input prompt does: register, then turn echo off.
        TerminalRestore restore(slave, original);
        termios hidden = original;
        hidden.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        tcsetattr(slave, TCSANOW, &hidden);
        raise(SIGINT);
        raise(SIGINT);
        std::this_thread::sleep_for(60s);  // a guard: the second Ctrl+C ends the process first
        return 0;
    });
    EXPECT_EQ(outcome.status, 130);
    EXPECT_EQ(outcome.err, notice);  // the first notice, nothing after the second signal
    termios after{};
    ASSERT_EQ(tcgetattr(slave, &after), 0);
    EXPECT_NE(after.c_lflag & ECHO, 0u);
    close(master);
    close(slave);
}

}  // namespace
}  // namespace vantrel::cli
