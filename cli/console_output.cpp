#include "cli/console_output.h"

#include "cli/console_flags.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace vantrel::cli {

Status write_console(ConsoleStream stream, std::string_view text) {
    int fd = stream == ConsoleStream::out ? STDOUT_FILENO : STDERR_FILENO;
    while (!text.empty()) {
        ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EPIPE) return ok_status();
            return io_error_context_static(errno, stream == ConsoleStream::out ? "failed printing to stdout"
                                                                               : "failed printing to stderr");
        }
        text.remove_prefix(static_cast<size_t>(n));
    }
    return ok_status();
}

void print_console(ConsoleStream stream, std::string_view text) {
    Status written = write_console(stream, text);
    if (written) return;
    std::string line = styled(ConsoleStream::err, Style::bold_red, "error:") + " " + written.error().full_text() + "\n";
    // The error stream itself failed: nothing is left to tell the user through,
    // and the command goes on to end with its own status.
    if (stream == ConsoleStream::err) return;
    (void)write_console(ConsoleStream::err, line);
    std::exit(1);
}

void print_info(std::string_view text) {
    if (!QUIET) print_console(ConsoleStream::out, text);
}

}  // namespace vantrel::cli
