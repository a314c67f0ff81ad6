// A line typed on the controlling terminal without echo, for passwords.
#pragma once

#include "core/result.h"

#include <string>
#include <string_view>

namespace vantrel::cli {

// Writes `prompt` to /dev/tty and reads one line from it with echo off; the
// terminal's mode is restored on every way out, a terminating signal included.
// The line comes without its line end. A signal that does not end the process
// (the pause watcher's Ctrl+C) ends the prompt as Paused.
Result<std::string> read_hidden_line(std::string_view prompt);

}  // namespace vantrel::cli
