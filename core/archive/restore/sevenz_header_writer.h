// Our own 7z header writer: the header over blocks whose packed streams lie
// right after the start header, the encoded-header record that points at a
// coded header, and the start header. Used by the restore and by archive
// creation.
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
// The header record alone; `files` in archive order, those with data being
// the blocks' files in stream order.
Result<std::vector<std::byte>> sevenz_header_bytes(const std::vector<SevenZipBlockFiles>& blocks,
                                                   const std::vector<const SevenZipFile*>& files);

// The record that points at a header coded into one block with one packed
// stream of `pack_size` bytes at `pack_pos` (counted after the start header).
std::vector<std::byte> sevenz_encoded_header(const SevenZipFolder& folder, uint64_t pack_pos, uint64_t pack_size);

// The 32-byte start header for the header record at `header_offset`.
std::vector<std::byte> sevenz_start_header(uint64_t header_offset, std::span<const std::byte> header);

Result<SevenZipWrittenHeader> write_sevenz_header(const std::vector<SevenZipBlockFiles>& blocks,
                                                  const std::vector<const SevenZipFile*>& empty_files,
                                                  uint64_t header_offset);

}  // namespace vantrel
