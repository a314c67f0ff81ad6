// The commands that work on archives through the engine: extract, check,
// list, test and restore.
#pragma once

#include "cli/command_line.h"
#include "core/result.h"

#include <cstdint>

namespace vantrel::cli {

// The command's exit status; an error not yet reported is returned.
Result<std::uint8_t> run_engine_command(const CliCommand& command);

}  // namespace vantrel::cli
