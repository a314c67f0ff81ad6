// Runs a function in a child process whose controlling terminal is a fresh
// pseudo-terminal, typing a line each time a "Password: " prompt shows.
#pragma once

#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace vantrel::testing {

struct TerminalRun {
    std::string shown;          // everything the terminal displayed
    int child_status = -1;      // the exit status, or 128 plus the signal that ended it
    bool echoes_after = false;  // the terminal's mode once the child is gone
};

inline size_t count_of(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}

inline TerminalRun run_on_terminal(const std::function<int()>& child, const std::vector<std::string>& typed) {
    int master = -1;
    pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    if (pid < 0) return {};
    if (pid == 0) _exit(child());

    TerminalRun run;
    size_t sent = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        struct pollfd ready {master, POLLIN, 0};
        if (::poll(&ready, 1, 50) > 0) {
            char buf[256];
            ssize_t n = ::read(master, buf, sizeof buf);
            if (n <= 0) break;  // the child closed the terminal
            run.shown.append(buf, static_cast<size_t>(n));
        }
        // Typed once its prompt shows, so that echo is already off.
        if (sent < typed.size() && count_of(run.shown, "Password: ") > sent) {
            const std::string& line = typed[sent++];
            if (::write(master, line.data(), line.size()) != static_cast<ssize_t>(line.size())) break;
        }
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // The master shares the terminal's settings with its other side.
    struct termios mode {};
    run.echoes_after = tcgetattr(master, &mode) == 0 && (mode.c_lflag & ECHO);
    ::close(master);
    run.child_status = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
    return run;
}

}  // namespace vantrel::testing
