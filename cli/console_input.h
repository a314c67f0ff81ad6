// Reading the user's answers: a line from standard input for the [y/N]
// questions, and a hidden line from the terminal for passwords. A wait for
// input ends when Ctrl+C sets PAUSE, so a first Ctrl+C at a prompt stops
// the command instead of leaving it waiting.
#pragma once

#include "core/result.h"

#include <optional>
#include <string>
#include <string_view>

namespace vantrel::cli {

// Whether standard input is a terminal.
bool stdin_is_terminal();

// One line from `fd` without its line end; none at the end of input. Fails
// with the Paused kind once PAUSE is set while waiting.
Result<std::optional<std::string>> read_input_line(int fd);

// Writes `prompt` to /dev/tty and reads one line from it with echo off. The
// terminal's settings come back on every way out, a second Ctrl+C included.
Result<std::string> read_hidden_line(std::string_view prompt);

// Asks a [y/N] question on standard output and reads the answer from standard
// input. "y", "Y" and "yes" (blanks around them trimmed) consent; any other
// answer, an empty line or the end of input fails with `cancelled`. Without a
// terminal on standard input it fails with `no_terminal` and asks nothing.
Status ask_yes_no(std::string_view question, std::string_view no_terminal, std::string_view cancelled);

// Whether a trimmed answer consents.
bool is_consent(std::string_view answer);

}  // namespace vantrel::cli
