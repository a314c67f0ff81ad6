// The exit statuses of vantrel, the program's contract with scripts.
#pragma once

#include <cstdint>

namespace vantrel::cli {

enum ExitStatus : std::uint8_t {
    exit_success = 0,
    exit_failure = 1,         // an error of no kind below, a lack of space after this run committed included
    exit_command_line = 2,    // the command line could not be parsed or is incomplete
    exit_no_space = 3,        // a lack of space before this run committed: the archive is as the run found it,
                              // with what an earlier run saved
    exit_damaged = 4,         // a damaged archive or a failed verification; extracted files are kept
    exit_password = 5,        // a password is needed or the password is wrong
    exit_paused = 130,        // stopped by Ctrl+C
};

}  // namespace vantrel::cli
