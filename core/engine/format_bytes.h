// The size text of the engine's messages: "999 B", "1.5 KB", "2.0 GB".
#pragma once

#include <fmt/format.h>

#include <cstdint>
#include <string>

namespace vantrel {

// Decimal units up to TB, one decimal above 999 bytes.
std::string format_bytes(uint64_t count);

// The same text appended to `out`, within its own storage: no allocation,
// for a line written when memory ran out.
void format_bytes_to(fmt::memory_buffer& out, uint64_t count);

}  // namespace vantrel
