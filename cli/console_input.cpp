#include "cli/console_input.h"

#include "cli/console_flags.h"
#include "cli/console_output.h"
#include "core/utf8.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

namespace vantrel::cli {

namespace {

// How often a waiting prompt looks at PAUSE.
constexpr int pause_poll_ms = 100;

std::string_view trimmed(std::string_view text) {
    constexpr std::string_view blanks = " \t\r\n\v\f";
    size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    size_t last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

// Waits until `fd` can be read; fails with Paused once PAUSE is set.
Status wait_readable(int fd) {
    for (;;) {
        if (PAUSE.load() != 0) return paused();
        pollfd watched{fd, POLLIN, 0};
        int ready = ::poll(&watched, 1, pause_poll_ms);
        if (ready > 0) return ok_status();
        if (ready < 0 && errno != EINTR) return io_error(errno);
    }
}

struct InputLine {
    std::string text;    // without its line end
    bool ended = false;  // by a line end, which the terminal echoed
};

// One line from `fd`; none at the end of input.
Result<std::optional<InputLine>> read_input_line(int fd) {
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
            if (line.empty()) return std::optional<InputLine>();
            return std::optional<InputLine>(InputLine{std::move(line), false});
        }
        if (c == '\n') break;
        line.push_back(c);
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return std::optional<InputLine>(InputLine{std::move(line), true});
}

}  // namespace

bool stdin_is_terminal() { return isatty(STDIN_FILENO) == 1; }

bool is_consent(std::string_view answer) {
    std::string_view word = trimmed(answer);
    return word == "y" || word == "Y" || word == "yes";
}

Status ask_yes_no(std::string_view question, std::string_view no_terminal, std::string_view cancelled) {
    if (!stdin_is_terminal()) return error_msg(std::string(no_terminal));
    VT_TRY(write_console(ConsoleStream::out, question));
    // Only what is typed once the question shows answers it: a key pressed
    // while the archive was read must not consent to removing it.
    ::tcflush(STDIN_FILENO, TCIFLUSH);
    std::optional<InputLine> answer = VT_TRY(read_input_line(STDIN_FILENO));
    // The question's line ends, so that what is printed next cannot overwrite it.
    if (!answer || !answer->ended || isatty(STDOUT_FILENO) != 1) VT_TRY(write_console(ConsoleStream::out, "\n"));
    if (answer && !is_valid_utf8(answer->text)) return error_msg_static("the answer is not valid UTF-8");
    if (!answer || !is_consent(answer->text)) return error_msg(std::string(cancelled));
    return ok_status();
}

}  // namespace vantrel::cli
