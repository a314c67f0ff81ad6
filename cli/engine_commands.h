// The commands that work on archives through the engine: extract, check,
// list, test and restore.
#pragma once

#include "cli/command_line.h"
#include "core/result.h"

#include <cstdint>

namespace vantrel::cli {

// TEMPORARY STUB: the console's engine-backed flows (extract over several
// archives, the space plan of check, list, test, restore) are not built yet.
// Until then every such command fails with "not available yet" (status 1).
// This one function is what the engine-backed console flow replaces.
Result<std::uint8_t> run_engine_command(const CliCommand& command);

}  // namespace vantrel::cli
