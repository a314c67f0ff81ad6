// GzipReader: a gzip stream of one or more members (with optional zero bytes
// after the last) over the archive's volumes, read through a DeflateDecoder.
// It can restart at a member start or at a block boundary inside a member.
#pragma once

#include "core/archive/storage/volume_reader.h"
#include "core/archive/targz/deflate_decoder.h"
#include "core/result.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace vantrel {

// A place where a GzipReader can restart.
struct DeflatePoint {
    std::vector<uint8_t> window;  // the member's last output bytes, empty at a member start
    uint64_t bit = 0;             // archive bit position
    uint64_t member_len = 0;      // the member's output so far
    uint32_t member_crc = 0;      // CRC-32 of that output
    bool member_start = true;     // the first byte of a member
    bool operator==(const DeflatePoint&) const = default;
};

class GzipReader {
public:
    bool finished() const { return finished_; }
    // A member header was read and its trailer not yet.
    bool inside() const { return inside_; }
    uint32_t member_crc() const { return member_crc_; }
    uint64_t member_len() const { return member_len_; }

    // Whether take_deflate_point gives a point here.
    bool can_take_point() const { return !finished_ && (!inside_ || decoder_.at_block_boundary()); }
    // The archive byte holding the first bit still needed, where a point can be taken.
    std::optional<uint64_t> resume_offset() const;
    // Reads end, giving 0, once the reader stands at the point whose bit is
    // `bit` (a point a decode of the same stream met), as at the stream's end.
    void set_stop(uint64_t bit) {
        stop_bit_ = bit;
        decoder_.set_stop_bit(bit);
    }
    // At the stop: a member start or a block boundary at or after its bit.
    bool at_stop() const {
        return inside_ ? decoder_.at_stop_bit() : decoder_.next_byte() * 8 >= stop_bit_;
    }

private:
    friend Result<GzipReader> resume_gzip_stream(VolumeReader reader, uint64_t end, const DeflatePoint& point);
    friend Result<size_t> resume_deflate(GzipReader& reader, std::span<std::byte> buf);
    friend Result<std::optional<DeflatePoint>> take_deflate_point(const GzipReader& reader);

    explicit GzipReader(DeflateDecoder decoder) : decoder_(std::move(decoder)) {}

    // Reads a member header; false when the data ended at a member start.
    Result<bool> read_member_header();
    // Checks the trailer after the member's deflate data and readies the next member.
    Status finish_member();

    DeflateDecoder decoder_;
    uint64_t stop_bit_ = UINT64_MAX;
    uint32_t member_crc_ = 0;
    uint64_t member_len_ = 0;
    bool inside_ = false;
    bool finished_ = false;
};

// A reader restarting at `point`; nothing at or beyond `end` is read.
Result<GzipReader> resume_gzip_stream(VolumeReader reader, uint64_t end, const DeflatePoint& point);

// Decompressed bytes into `buf`: at least one, or 0 at the end of the stream.
// A read stops early at a deflate block boundary, where a point may be taken.
Result<size_t> resume_deflate(GzipReader& reader, std::span<std::byte> buf);

// The point to restart at the reader's position, or none where it cannot restart.
Result<std::optional<DeflatePoint>> take_deflate_point(const GzipReader& reader);

}  // namespace vantrel
