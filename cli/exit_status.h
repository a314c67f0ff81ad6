// The exit statuses of vantrel, the program's contract with scripts.
#pragma once

#include <cstdint>

namespace vantrel::cli {

enum ExitStatus : std::uint8_t {
    exit_success = 0,
    exit_failure = 1,         // an error of no kind below; progress, if any, is saved
    exit_command_line = 2,    // the command line could not be parsed or is incomplete
    exit_no_space = 3,        // the space plan does not fit; the archive was not modified
    exit_damaged = 4,         // a damaged archive or a failed verification
    exit_password = 5,        // a password is needed or the password is wrong
    exit_paused = 130,        // stopped by Ctrl+C
};

}  // namespace vantrel::cli
