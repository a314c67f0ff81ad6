// Facts about the running process.
#pragma once

#include "core/result.h"

#include <filesystem>

namespace vantrel::platform {

// The running executable's path (/proc/self/exe resolved).
Result<std::filesystem::path> running_executable();

// Hands the heap's free pages back to the system, so a large piece of work
// done on a worker thread (whose heap arena keeps what it freed) leaves no
// resident memory behind.
void release_free_memory();

// The process's threads as the system still counts them (against a cap on
// the user's threads among others): a thread that was joined may be counted
// a little longer. 0 when the system does not say.
unsigned counted_threads();

}  // namespace vantrel::platform
