// Writing to standard output and the error stream. A reader that closed its
// end of the pipe is not an error: the output is dropped and the program goes
// on. SIGPIPE must be ignored (main does) for that to be seen as EPIPE.
#pragma once

#include "cli/styling.h"
#include "core/result.h"

#include <string_view>

namespace vantrel::cli {

// Writes all of the text; fails with "failed printing to stdout: {}" (or
// stderr) on any failure but a closed pipe.
Status write_console(ConsoleStream stream, std::string_view text);

// For output a command cannot go on without: a failure of standard output
// other than a closed pipe is reported on the error stream and ends the
// program with status 1. The error stream's own failure drops the text: the
// command's status tells what it could not.
void print_console(ConsoleStream stream, std::string_view text);

// Informational output on standard output: nothing under --quiet.
void print_info(std::string_view text);

}  // namespace vantrel::cli
