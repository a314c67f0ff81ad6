// Runs the command chosen on the command line.
#pragma once

#include "cli/command_line.h"
#include "core/result.h"

#include <cstdint>

namespace vantrel::cli {

// The command's exit status, or the error that main reports.
// `program_path` is the first process argument (null when there is none).
Result<std::uint8_t> run_command(CliCommand command, const char* program_path);

}  // namespace vantrel::cli
