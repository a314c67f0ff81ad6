#include "cli/hidden_input.h"


#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>

namespace vantrel::cli {

namespace {

// What a terminating signal needs to put the terminal back: only
// async-signal-safe calls use these.
int tty_fd = -1;
struct termios saved_mode {};
constexpr std::array<int, 4> restoring_signals = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
std::array<struct sigaction, restoring_signals.size()> previous_actions{};
// Set once a signal has put the terminal back: the prompt must not read on
// with echo on (a Ctrl+C that the pause watcher catches does not end us).
volatile sig_atomic_t prompt_interrupted = 0;

void restore_and_reraise(int sig) {
    if (tty_fd >= 0) ::tcsetattr(tty_fd, TCSAFLUSH, &saved_mode);
    prompt_interrupted = 1;
    for (size_t i = 0; i < restoring_signals.size(); ++i)
        if (restoring_signals[i] == sig) ::sigaction(sig, &previous_actions[i], nullptr);
    ::raise(sig);
}

// Echo off for its life; the mode and the signal actions come back with it.
class EchoOff {
public:
    explicit EchoOff(int fd) {
        if (::tcgetattr(fd, &saved_mode) != 0) return;
        prompt_interrupted = 0;
        struct sigaction action {};
        action.sa_handler = restore_and_reraise;
        sigemptyset(&action.sa_mask);
        tty_fd = fd;
        for (size_t i = 0; i < restoring_signals.size(); ++i)
            ::sigaction(restoring_signals[i], &action, &previous_actions[i]);
        struct termios quiet = saved_mode;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        quiet.c_lflag |= ECHONL;
        active_ = ::tcsetattr(fd, TCSAFLUSH, &quiet) == 0;
    }
    ~EchoOff() {
        if (tty_fd < 0) return;
        if (active_) ::tcsetattr(tty_fd, TCSAFLUSH, &saved_mode);
        for (size_t i = 0; i < restoring_signals.size(); ++i)
            ::sigaction(restoring_signals[i], &previous_actions[i], nullptr);
        tty_fd = -1;
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

private:
    bool active_ = false;
};

Status write_all(int fd, std::string_view text) {
    while (!text.empty()) {
        ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return io_error(errno);
        }
        text.remove_prefix(static_cast<size_t>(n));
    }
    return ok_status();
}

}  // namespace

Result<std::string> read_hidden_line(std::string_view prompt) {
    int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return io_error(errno);
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};

    // Echo goes off first, so nothing typed ahead of the prompt shows.
    EchoOff echo_off(fd);
    VT_TRY(write_all(fd, prompt));
    std::string line;
    for (;;) {
        char c = 0;
        ssize_t n = ::read(fd, &c, 1);
        if (n < 0) {
            if (errno != EINTR) return io_error(errno);
            if (prompt_interrupted) return paused();
            continue;
        }
        if (n == 0 && line.empty()) return error_msg_static("the terminal closed its input");
        if (n == 0 || c == '\n') break;
        line.push_back(c);
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

}  // namespace vantrel::cli
