// Turns the 7z header, as the 7z reader parses it, into the engine's terms:
// where each block's packed data lies in the joined archive stream.
#pragma once

#include "core/result.h"

#include <cstdint>
#include <vector>

namespace vantrel {

// The pack layout of a parsed 7z header.
struct SevenZipPackLayout {
    uint64_t pack_pos = 0;                   // packed streams' offset behind the 32-byte start header
    std::vector<uint64_t> pack_sizes;        // size of each packed stream
    std::vector<uint64_t> folder_first_pack_stream;  // per folder: index of its first packed stream
    std::vector<uint64_t> pack_stream_offsets;       // per packed stream: offset inside the packed area
    uint64_t folder_count = 0;
};

struct SevenZipPackOffsets {
    std::vector<uint64_t> folder_starts;  // absolute start of each folder's packed data
    uint64_t end = 0;                     // absolute end of all packed data
};

// Fails with "this 7z archive's header is inconsistent" when the layout does
// not add up: an overflow, a folder pointing at a packed stream that does not
// exist or starting past the end of the packed data, or a folder count that
// differs from the folders listed.
Result<SevenZipPackOffsets> sevenz_pack_offsets(const SevenZipPackLayout& layout);

}  // namespace vantrel
