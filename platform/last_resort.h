// The end of a program that meets an exception no guard caught, or fails
// before main: one line on the error stream and status 1, never an abort
// and a core dump.
#pragma once

namespace vantrel::platform {

// Makes std::terminate write `prefix` and a one-line reason to the error
// stream and end the process with status 1: not enough memory for a failed
// allocation or a resource refused for want of memory or threads, else an
// internal error. `prefix` must outlive the process (a literal). The handler
// allocates nothing, so it works when memory is what ran out, and only the
// first thread to fail writes.
void install_last_resort(const char* prefix) noexcept;

// Until this is called the line adds that nothing was changed: the program
// calls it where its work may begin to touch files.
void last_resort_work_started() noexcept;

}  // namespace vantrel::platform
