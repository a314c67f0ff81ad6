// The extract command: every archive set given, one after another, then the
// --nested pass; the first archive that does not complete stops the run.
#pragma once

#include "cli/command_line.h"
#include "cli/extract_options.h"
#include "core/result.h"

#include <cstdint>

namespace vantrel::cli {

// The run's exit status; an error only for what fails before the first
// archive starts, and for a refused confirmation of the nested pass.
Result<std::uint8_t> extract_archives(Target target, ExtractOptions options);

Result<std::uint8_t> run_extract_command(const Extract& record);

}  // namespace vantrel::cli
