// The memory that decoders running ahead of an extraction's reader may fill
// with output not read yet, so that an extraction stays small beside what its
// decoders themselves need (a dictionary each) on any number of cores, and
// smaller still on a machine short of memory.
#pragma once

#include <cstdint>

namespace vantrel {

// `most`, within an eighth of the machine's memory.
uint64_t memory_share(uint64_t most);

// What the units of a stream decoded ahead may hold together: the 256 MiB an
// extraction may hold beyond its decoders, less what the walk itself holds
// (the unit it reads, spare buffers, its own state).
inline uint64_t ahead_memory_cap() { return memory_share(uint64_t{192} << 20); }

}  // namespace vantrel
