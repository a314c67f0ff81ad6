// Reading a ZIP archive's bytes through a VolumeReader: exact ranges, and a
// buffered forward reader for walking a central directory record by record.
#pragma once

#include "core/archive/storage/volume_reader.h"
#include "core/result.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace vantrel {

// Exactly `length` bytes at `position`; an early end is an error too. Every
// failure carries the context "reading the ZIP archive".
Result<std::vector<std::byte>> read_zip_bytes_at(VolumeReader& reader, uint64_t position,
                                                 uint64_t length);

// Fills `out` at the reader's position, retrying interrupted reads; fewer
// bytes only where the data ends. Errors are the reader's own.
Result<size_t> read_zip_fully(VolumeReader& reader, std::span<std::byte> out);

// Reads forward from a position through one buffer, so that a walk over many
// small records makes few large reads.
class ZipStreamReader {
public:
    static constexpr size_t default_capacity = 1 << 20;

    ZipStreamReader(VolumeReader& source, uint64_t position, size_t capacity = default_capacity);

    // Fills `out`; fewer bytes only where the data ends.
    Result<size_t> read(std::span<std::byte> out);
    // Moves forward without reading what lies beyond the buffer; "bad seek"
    // when the position would overflow.
    Status skip(uint64_t count);
    uint64_t position() const { return base_ + used_; }

private:
    VolumeReader& source_;
    std::vector<std::byte> buffer_;
    uint64_t base_;      // stream position of buffer_[0]
    size_t filled_ = 0;  // bytes of buffer_ holding data
    size_t used_ = 0;    // bytes of buffer_ already handed out
};

}  // namespace vantrel
