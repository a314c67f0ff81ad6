// Deterministic file contents that the compressed-tar tests pack.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include "support/test_data.h"

namespace vantrel::testing {

// Words of a small vocabulary: compresses well, yet differs from seed to seed.
std::string text_data(size_t size, uint64_t seed);

// Bytes whose bzip2 symbol map spells the block marker (the maps of byte
// ranges 0-15, 16-31 and 32-47 are 0x3141, 0x5926 and 0x5359), so every block
// made of them alone holds a false marker in its header. No byte repeats, so
// bzip2's run-length step adds no count bytes to the map.
std::string bzip2_marker_in_symbol_map(size_t size);

}  // namespace vantrel::testing
