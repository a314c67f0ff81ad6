// The console program from the process arguments to the exit status.
#pragma once

#include <cstdint>

namespace vantrel::cli {

std::uint8_t console_main(int argc, char** argv);

}  // namespace vantrel::cli
