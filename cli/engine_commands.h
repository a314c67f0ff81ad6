// The commands that work on archives through the engine: extract, check,
// list, test and restore.
#pragma once

#include "cli/command_line.h"
#include "core/result.h"

#include <cstdint>

namespace vantrel::cli {

// check, list and test run here; extract and restore answer that they are
// not available yet (status 1) until their flows join this build.
Result<std::uint8_t> run_engine_command(const CliCommand& command);

}  // namespace vantrel::cli
