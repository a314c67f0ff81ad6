#include "cli/console_flags.h"

namespace vantrel::cli {

std::uint8_t QUIET = 0;
std::atomic<std::uint8_t> PAUSE{0};

}  // namespace vantrel::cli
