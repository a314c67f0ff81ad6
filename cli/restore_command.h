// The restore command: a partly extracted archive becomes a standard archive
// again, holding the entries not yet extracted.
#pragma once

#include "cli/command_line.h"
#include "core/engine/restore.h"
#include "core/result.h"

#include <cstdint>
#include <string>

namespace vantrel::cli {

// The lines run_restore prints after a restore.
std::string restore_report(const RestoreOutcome& outcome);

// Status 0 with the report on standard output; a failure is the error.
Result<std::uint8_t> run_restore(const Restore& command);

}  // namespace vantrel::cli
