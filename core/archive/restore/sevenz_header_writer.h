// Our own 7z header writer: a plain (unencoded) header over blocks whose
// packed streams lie unchanged right after the start header, and the start
// header that points at it.
#pragma once

#include "core/archive/sevenz/sevenz_header.h"
#include "core/result.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vantrel {

struct SevenZipBlockFiles {
    const SevenZipFolder* folder = nullptr;
    std::vector<uint64_t> pack_sizes;           // the block's packed streams, in order
    std::vector<const SevenZipFile*> files;     // its files with data, in stream order
};

struct SevenZipWrittenHeader {
    std::vector<std::byte> header;
    std::vector<std::byte> start_header;  // 32 bytes
};

// `empty_files` are entries without data, listed after the blocks' files;
// `header_offset` is where the header goes, counted from the archive's start.
Result<SevenZipWrittenHeader> write_sevenz_header(const std::vector<SevenZipBlockFiles>& blocks,
                                                  const std::vector<const SevenZipFile*>& empty_files,
                                                  uint64_t header_offset);

}  // namespace vantrel
