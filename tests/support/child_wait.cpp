#include "support/child_wait.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

namespace vantrel::testing {
namespace {

using Clock = std::chrono::steady_clock;

int remaining_ms(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Waits until `fd` is readable or the deadline passes; false at the deadline.
bool readable_by(int fd, Clock::time_point deadline) {
    for (;;) {
        pollfd ready{fd, POLLIN, 0};
        const int n = ::poll(&ready, 1, remaining_ms(deadline));
        if (n > 0) return true;
        if (n == 0 || errno != EINTR) return false;
    }
}

}  // namespace

std::optional<int> wait_for_end(pid_t pid, std::chrono::milliseconds time) {
    const auto deadline = Clock::now() + time;
    int raw = 0;
    // A process descriptor becomes readable when the process ends, so the
    // wait is on the end itself; without one, the end is asked for often.
    const int process = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (process >= 0) {
        (void)readable_by(process, deadline);
        ::close(process);
        if (::waitpid(pid, &raw, WNOHANG) == pid) return raw;
        return std::nullopt;
    }
    for (;;) {
        const pid_t ended = ::waitpid(pid, &raw, WNOHANG);
        if (ended == pid) return raw;
        if (ended < 0 || Clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

std::optional<int> reap_within(pid_t pid, std::chrono::milliseconds time, const std::string& what,
                               const std::function<std::string()>& seen) {
    if (const auto raw = wait_for_end(pid, time)) return raw;
    ADD_FAILURE() << what << " was still running after " << time.count() << " ms, and is killed"
                  << (seen ? ": " + seen() : std::string());
    ::kill(pid, SIGKILL);
    // A killed process ends at once but for a wait the kernel does not cut
    // short: it is then left to the system rather than waited for.
    const auto raw = wait_for_end(pid, std::chrono::seconds(10));
    if (!raw) ADD_FAILURE() << what << " did not end when killed";
    return raw;
}

std::string read_until_closed(int fd, std::chrono::milliseconds time, const std::string& what) {
    const auto deadline = Clock::now() + time;
    std::string text;
    char buf[4096];
    for (;;) {
        if (!readable_by(fd, deadline)) {
            ADD_FAILURE() << what << " still held its end open after " << time.count() << " ms; it wrote: " << text;
            return text;
        }
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return text;
        text.append(buf, static_cast<size_t>(n));
    }
}

}  // namespace vantrel::testing
