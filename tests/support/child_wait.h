// Waiting for a child process with a deadline: a child that hangs fails its
// test, saying what it had done, instead of holding the run until the test's
// time limit or for ever.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace vantrel::testing {

// How long a test waits for a child to end unless it says otherwise: long for
// a loaded machine, and well inside a test's own time limit, so that the test
// still reports what it saw.
inline constexpr std::chrono::milliseconds child_deadline = std::chrono::minutes(2);

// The child's raw wait status once it ended within `time`, reaped; none when
// it was still running then, and it is left running.
std::optional<int> wait_for_end(pid_t pid, std::chrono::milliseconds time);

// Reaps the child once it ends within `time`. Past that, records a test
// failure naming `what` the child is and what `seen` tells of it, then kills
// and reaps it. The raw wait status, none when the child could not be reaped.
std::optional<int> reap_within(pid_t pid, std::chrono::milliseconds time, const std::string& what,
                               const std::function<std::string()>& seen = {});

// Everything read from `fd` until its writers closed it, or, past `time`, what
// came until then with a test failure naming `what` the writer is.
std::string read_until_closed(int fd, std::chrono::milliseconds time, const std::string& what);

}  // namespace vantrel::testing
