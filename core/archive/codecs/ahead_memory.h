// The memory that decoders running ahead of an extraction's reader may fill
// with output not read yet. Their units in flight follow the workers and the
// stretch size; this caps the bytes, so that an extraction stays small beside
// what its decoders themselves need (a dictionary each) on any number of
// cores, and smaller still on a machine short of memory.
#pragma once

#include <cstdint>

namespace vantrel {

// At most 128 MiB, and an eighth of the machine's memory.
uint64_t ahead_memory_cap();

}  // namespace vantrel
