// The console commands that read archive sets without extracting them.
#pragma once

#include "cli/command_line.h"
#include "core/result.h"

#include <cstdint>

namespace vantrel::cli {

// The space plan of each set; 3 when one does not fit.
Result<std::uint8_t> run_check(const Check& command);
// The entries of each set, printed also under --quiet.
Result<std::uint8_t> run_list(const List& command);
// Every entry of each set decoded; 4 when one is damaged.
Result<std::uint8_t> run_test(const Test& command);

}  // namespace vantrel::cli
