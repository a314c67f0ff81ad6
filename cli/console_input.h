// Reading the user's answers to the [y/N] questions from standard input. A
// wait for input ends when Ctrl+C sets PAUSE, so a first Ctrl+C at a
// question stops the command instead of leaving it waiting.
#pragma once

#include "core/result.h"

#include <string>
#include <string_view>

namespace vantrel::cli {

// Whether standard input is a terminal.
bool stdin_is_terminal();

// Asks a [y/N] question on standard output and reads the answer from standard
// input. "y", "Y" and "yes" (blanks around them trimmed) consent; any other
// answer, an empty line or the end of input fails with `cancelled`. Without a
// terminal on standard input it fails with `no_terminal` and asks nothing; a
// Ctrl+C while it waits fails with the Paused kind.
Status ask_yes_no(std::string_view question, std::string_view no_terminal, std::string_view cancelled);

// Whether a trimmed answer consents.
bool is_consent(std::string_view answer);

}  // namespace vantrel::cli
