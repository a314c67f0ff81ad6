// The console program's process-wide flags.
#pragma once

#include <atomic>
#include <cstdint>

namespace vantrel::cli {

// --quiet: written once by main before any command runs (and before any other
// thread exists), only read afterwards.
extern std::uint8_t QUIET;

// Set by the Ctrl+C watcher of extract, never cleared; read by the engine
// between parts and by the commands after a stop.
extern std::atomic<std::uint8_t> PAUSE;

}  // namespace vantrel::cli
