// Turns the 7z header, as the 7z reader parses it, into the engine's terms:
// where each block's packed data lies in the joined archive stream, and what
// a 7z entry becomes in the plan.
#pragma once

#include "core/engine/plan_types.h"
#include "core/result.h"

#include <cstdint>
#include <optional>
#include <string>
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

// One entry of a parsed 7z header.
struct SevenZipEntry {
    std::string name;
    bool is_dir = false;
    std::optional<uint32_t> attributes;  // Windows attributes, when recorded
    uint64_t size = 0;
    std::optional<uint64_t> mtime;  // FILETIME ticks, when recorded
    std::optional<uint64_t> ctime = {};  // creation and last access, written by archive creation
    std::optional<uint64_t> atime = {};
};

// The planned entry; the caller adds where its data lies. A name that
// sanitize_entry_path refuses fails with outside_destination_error. With the
// Unix-extension bit (0x8000) set, the attributes' high 16 bits are the mode,
// and a non-folder whose mode says symbolic link becomes one. A time of 2^63
// ticks or more, which no platform time can hold, counts as not recorded.
Result<PlanEntry> sevenz_entry_to_plan(const SevenZipEntry& entry);

}  // namespace vantrel
