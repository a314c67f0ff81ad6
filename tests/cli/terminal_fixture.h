// Runs a function or a program in a child process whose controlling terminal
// is a fresh pseudo-terminal, driven by what the terminal displays.
#pragma once

#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "support/child_wait.h"

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace vantrel::testing {

struct TerminalRun {
    std::string shown;          // everything the terminal displayed
    int child_status = -1;      // the exit status, or 128 plus the signal that ended it
    bool echoes_after = false;  // the terminal's mode once the child is gone
    bool exited = false;        // by exit, not by a signal
};

inline size_t count_of(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}

// The child of a terminal run, for a driver to type on (`master`) or signal (`pid`).
struct Terminal {
    pid_t pid = -1;
    int master = -1;
};

// Runs `child` on a fresh pseudo-terminal until it closes the terminal or
// `limit` passes. Each time no output waits, `step` sees all the terminal has
// displayed so far, and may type or signal.
inline TerminalRun drive_on_terminal(const std::function<int()>& child, std::chrono::milliseconds limit,
                                     const std::function<void(const std::string& shown, const Terminal&)>& step) {
    Terminal terminal;
    terminal.pid = forkpty(&terminal.master, nullptr, nullptr, nullptr);
    if (terminal.pid < 0) return {};
    if (terminal.pid == 0) _exit(child());

    TerminalRun run;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    bool closed = false;
    while (!closed && std::chrono::steady_clock::now() < deadline) {
        struct pollfd ready {terminal.master, POLLIN, 0};
        if (::poll(&ready, 1, 50) > 0) {
            char buf[4096];
            ssize_t n = ::read(terminal.master, buf, sizeof buf);
            closed = n <= 0;  // the child closed the terminal
            if (n > 0) run.shown.append(buf, static_cast<size_t>(n));
            continue;
        }
        step(run.shown, terminal);
    }
    // A child that still holds its terminal at the limit gets a moment to end, no more.
    const int status = reap_within(terminal.pid, closed ? child_deadline : std::chrono::seconds(5),
                                   "the child on the terminal", [&] { return "the terminal showed\n" + run.shown; })
                           .value_or(-1);
    // The master shares the terminal's settings with its other side.
    struct termios mode {};
    run.echoes_after = tcgetattr(terminal.master, &mode) == 0 && (mode.c_lflag & ECHO);
    ::close(terminal.master);
    run.exited = WIFEXITED(status);
    run.child_status = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
    return run;
}

// Runs `child` on a terminal, typing each of `typed` once its "Password: " prompt shows.
inline TerminalRun run_on_terminal(const std::function<int()>& child, const std::vector<std::string>& typed) {
    size_t sent = 0;
    return drive_on_terminal(child, std::chrono::seconds(10), [&](const std::string& shown, const Terminal& terminal) {
        // Typed once its prompt shows, so that echo is already off.
        if (sent < typed.size() && count_of(shown, "Password: ") > sent) {
            const std::string& line = typed[sent++];
            (void)!::write(terminal.master, line.data(), line.size());
        }
    });
}

// A child that runs `program` with `args`, for drive_on_terminal.
inline std::function<int()> program_child(const std::string& program, const std::vector<std::string>& args) {
    return [program, args] {
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        return 127;
    };
}

}  // namespace vantrel::testing
