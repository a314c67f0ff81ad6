#include "cli/console_input.h"

#include "cli/console_flags.h"
#include "cli/console_output.h"
#include "cli/pause_watcher.h"
#include "core/utf8.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

namespace vantrel::cli {

namespace {

// How often a waiting prompt looks at PAUSE.
constexpr int pause_poll_ms = 100;

// Closes the terminal device on every way out.
class OwnedFd {
public:
    explicit OwnedFd(int fd) : fd_(fd) {}
    ~OwnedFd() {
        if (fd_ >= 0) ::close(fd_);
    }
    OwnedFd(const OwnedFd&) = delete;
    OwnedFd& operator=(const OwnedFd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// Puts the terminal's settings back when the prompt ends, however it ends.
struct SettingsBack {
    int fd;
    termios saved;
    ~SettingsBack() { tcsetattr(fd, TCSANOW, &saved); }
};

std::string_view trimmed(std::string_view text) {
    constexpr std::string_view blanks = " \t\r\n\v\f";
    size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    size_t last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

volatile sig_atomic_t interrupted_prompt = 0;

extern "C" void note_prompt_interrupt(int) { interrupted_prompt = 1; }

// Where no Ctrl+C watcher runs, Ctrl+C keeps its default meaning, but only
// after the prompt has put the terminal back: it is noted while the prompt
// waits and raised again once this guard ends (after the settings are back).
class DefaultInterruptAfterPrompt {
public:
    DefaultInterruptAfterPrompt() {
        struct sigaction current {};
        sigaction(SIGINT, nullptr, &current);
        if (current.sa_handler != SIG_DFL) return;
        struct sigaction noting {};
        noting.sa_handler = note_prompt_interrupt;
        sigemptyset(&noting.sa_mask);
        interrupted_prompt = 0;
        active_ = sigaction(SIGINT, &noting, &previous_) == 0;
    }
    ~DefaultInterruptAfterPrompt() {
        if (!active_) return;
        sigaction(SIGINT, &previous_, nullptr);
        if (interrupted_prompt) raise(SIGINT);
    }
    DefaultInterruptAfterPrompt(const DefaultInterruptAfterPrompt&) = delete;
    DefaultInterruptAfterPrompt& operator=(const DefaultInterruptAfterPrompt&) = delete;

private:
    bool active_ = false;
    struct sigaction previous_ {};
};

// Waits until `fd` can be read; fails with Paused once PAUSE is set.
Status wait_readable(int fd) {
    for (;;) {
        if (PAUSE.load() != 0 || interrupted_prompt) return paused();
        pollfd watched{fd, POLLIN, 0};
        int ready = ::poll(&watched, 1, pause_poll_ms);
        if (ready > 0) return ok_status();
        if (ready < 0 && errno != EINTR) return io_error(errno);
    }
}

}  // namespace

bool stdin_is_terminal() { return isatty(STDIN_FILENO) == 1; }

Result<std::optional<std::string>> read_input_line(int fd) {
    std::string line;
    for (;;) {
        VT_TRY(wait_readable(fd));
        char c = 0;
        ssize_t n = ::read(fd, &c, 1);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            return io_error(errno);
        }
        if (n == 0) {
            if (line.empty()) return std::optional<std::string>();
            return std::optional<std::string>(std::move(line));
        }
        if (c == '\n') break;
        line.push_back(c);
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return std::optional<std::string>(std::move(line));
}

Result<std::string> read_hidden_line(std::string_view prompt) {
    OwnedFd tty(::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (tty.get() < 0) return io_error(errno);
    DefaultInterruptAfterPrompt default_interrupt;
    termios saved{};
    if (tcgetattr(tty.get(), &saved) != 0) return io_error(errno);
    // A second Ctrl+C ends the process at once; it restores these settings too.
    TerminalRestore on_exit(tty.get(), saved);
    SettingsBack settings_back{tty.get(), saved};
    termios hidden = saved;
    hidden.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK | ECHONL);
    hidden.c_lflag |= ICANON;
    if (tcsetattr(tty.get(), TCSAFLUSH, &hidden) != 0) return io_error(errno);
    for (std::string_view rest = prompt; !rest.empty();) {
        ssize_t n = ::write(tty.get(), rest.data(), rest.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return io_error(errno);
        }
        rest.remove_prefix(static_cast<size_t>(n));
    }
    Result<std::optional<std::string>> line = read_input_line(tty.get());
    // The user's Enter was not echoed, so the next output starts its own line.
    (void)!::write(tty.get(), "\n", 1);
    if (!line) return std::move(line).error();
    return line->value_or(std::string());
}

bool is_consent(std::string_view answer) {
    std::string_view word = trimmed(answer);
    return word == "y" || word == "Y" || word == "yes";
}

Status ask_yes_no(std::string_view question, std::string_view no_terminal, std::string_view cancelled) {
    if (!stdin_is_terminal()) return error_msg(std::string(no_terminal));
    VT_TRY(write_console(ConsoleStream::out, question));
    std::optional<std::string> answer = VT_TRY(read_input_line(STDIN_FILENO));
    if (answer && !is_valid_utf8(*answer)) return error_msg_static("the answer is not valid UTF-8");
    if (!answer || !is_consent(*answer)) return error_msg(std::string(cancelled));
    return ok_status();
}

}  // namespace vantrel::cli
