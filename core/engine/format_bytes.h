// The size text of the engine's messages: "999 B", "1.5 KB", "2.0 GB".
#pragma once

#include <cstdint>
#include <string>

namespace vantrel {

// Decimal units up to TB, one decimal above 999 bytes.
std::string format_bytes(uint64_t count);

}  // namespace vantrel
