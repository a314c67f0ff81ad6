/*
 * Runs read_hidden_line in a child process on a terminal, types at it, and judges it from two
 * sides. The child reports through its exit status whether the line and the echo setting were
 * right, and the parent searches what the terminal showed for the secret. Ctrl+C is covered both
 * with the default signal action and with a handler that lets the process live.
 */
#include "cli/hidden_input.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <string>

#include "cli/terminal_fixture.h"

namespace vantrel::cli {
namespace {

// The child's status is 0 when it read `expected` and the terminal echoes again.
int read_expecting(const std::string& expected) {
    auto line = read_hidden_line("Password: ");
    struct termios mode {};
    bool echoes = tcgetattr(STDIN_FILENO, &mode) == 0 && (mode.c_lflag & ECHO);
    return line && *line == expected && echoes ? 0 : 1;
}

TEST(HiddenInput, ReadsALineWithoutShowingItAndRestoresEcho) {
    struct Case {
        std::string typed;
        std::string expected;
    };
    const Case cases[] = {{"s3cret words\n", "s3cret words"}, {"\n", ""}, {"crlf\r\n", "crlf"}};
    for (const Case& c : cases) {
        auto run = testing::run_on_terminal([&] { return read_expecting(c.expected); }, {c.typed});
        EXPECT_EQ(run.child_status, 0) << c.expected;
        EXPECT_EQ(run.shown.rfind("Password: ", 0), 0u) << run.shown;
        // An empty string is found in any text, so this check would fail for the empty line.
        if (!c.expected.empty()) {
            EXPECT_EQ(run.shown.find(c.expected), std::string::npos) << run.shown;
        }
    }
}

TEST(HiddenInput, CtrlCWhileTypingLeavesTheTerminalEchoing) {
    auto run = testing::run_on_terminal([] { return read_expecting(""); }, {"half\x03"});
    // The terminal turns the typed byte 0x03 into SIGINT, which kills the child: 128 + 2 = 130.
    EXPECT_EQ(run.child_status, 128 + SIGINT);
    EXPECT_TRUE(run.echoes_after);
}

// Under extract the pause watcher catches Ctrl+C, so the process goes on: the
// prompt must end then, not read on with echo back on.
volatile sig_atomic_t watcher_saw_interrupt = 0;

TEST(HiddenInput, CtrlCCaughtByTheWatcherEndsThePromptAsPaused) {
    auto run = testing::run_on_terminal(
        [] {
            struct sigaction watcher {};
            watcher.sa_handler = [](int) { watcher_saw_interrupt = 1; };
            sigemptyset(&watcher.sa_mask);
            // SA_RESTART lets an interrupted read resume by itself, so the prompt cannot count on
            // the signal alone to make its read fail.
            watcher.sa_flags = SA_RESTART;
            sigaction(SIGINT, &watcher, nullptr);
            auto line = read_hidden_line("Password: ");
            struct termios mode {};
            bool echoes = tcgetattr(STDIN_FILENO, &mode) == 0 && (mode.c_lflag & ECHO);
            return !line && line.error().is(ErrorKind::Paused) && watcher_saw_interrupt && echoes ? 0 : 1;
        },
        {"half\x03"});
    EXPECT_EQ(run.child_status, 0);
    EXPECT_EQ(run.shown.find("half"), std::string::npos) << run.shown;
}

}  // namespace
}  // namespace vantrel::cli
