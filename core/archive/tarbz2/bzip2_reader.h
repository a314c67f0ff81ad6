// Bzip2Reader: one or more bzip2 streams in a row (as bzip2, pbzip2 and
// lbzip2 write them, with optional zero bytes after the last) over the
// archive's volumes. Every block boundary is confirmed by decoding the block
// on its own, and each one is a place to restart from: a later run needs only
// the boundary's bit position, the stream's level and the combined CRC of the
// stream's blocks before it.
#pragma once

#include "core/archive/storage/volume_reader.h"
#include "core/archive/tarbz2/bzip2_ahead.h"
#include "core/archive/tarbz2/bzip2_block.h"
#include "core/archive/tarbz2/bzip2_head.h"
#include "core/result.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace vantrel {

// The input is read in pieces of this many bytes.
inline constexpr size_t bzip2_input_piece = size_t{1} << 20;

// Where a Bzip2Reader starts: the start of the data, or a journal's point.
struct Bzip2Start {
    uint64_t bit = 0;           // a stream's first byte (times 8) or a block's marker
    uint8_t level = 9;          // replaced by the next stream header
    uint32_t combined_crc = 0;  // of the stream's blocks before `bit`
    bool at_stream_start = true;
};

class Bzip2Reader {
public:
    bool finished() const { return finished_; }
    bool at_stream_start() const { return at_stream_start_; }
    uint64_t block_start() const { return block_start_; }
    uint8_t level() const { return level_; }
    uint32_t combined_crc() const { return combined_crc_; }

    // Every decoded byte was handed out and more data may follow: a resume
    // point at block_start() restarts here.
    bool can_take_point() const { return !finished_ && out_pos_ == out_len_; }
    // The archive byte holding block_start(), where a point can be taken.
    std::optional<uint64_t> resume_offset() const;

    // Blocks decoded ahead where they fit what this reader would decode.
    void decode_ahead(std::unique_ptr<Bzip2BlocksAhead> ahead) { ahead_ = std::move(ahead); }
    // Every block confirmed from here on is added to `list`.
    void record_blocks(std::shared_ptr<Bzip2BlockList> list) { record_ = std::move(list); }
    // How many blocks came decoded from ahead.
    uint64_t blocks_from_ahead() const { return blocks_from_ahead_; }
    // The first blocks confirmed from here on keep their output in `head`,
    // for a later walk over the same archive.
    void keep_head(std::shared_ptr<Bzip2HeadBlocks> head) { keep_head_ = std::move(head); }
    // Blocks kept by an earlier walk are taken from `head` where their bytes
    // are unchanged, instead of being decoded again.
    void use_head(std::shared_ptr<Bzip2HeadBlocks> head) { head_ = std::move(head); }
    // How many blocks came from a kept head.
    uint64_t blocks_from_head() const { return blocks_from_head_; }

private:
    friend class Bzip2BlocksAhead;
    friend Bzip2Reader open_bzip2_reader(VolumeReader reader, uint64_t end, const Bzip2Start& start);
    friend Result<std::span<const std::byte>> view_bzip2_blocks(Bzip2Reader& reader, size_t max);
    friend Result<uint64_t> read_bits(Bzip2Reader& reader, unsigned n);
    friend Status fill_input_to(Bzip2Reader& reader, uint64_t offset);
    friend Status read_input_piece(Bzip2Reader& reader, uint64_t from, std::vector<uint8_t>& to, size_t most);

    explicit Bzip2Reader(VolumeReader reader) : reader_(std::move(reader)) {}

    uint64_t input_end() const { return input_base_ + input_.size(); }
    void drop_input_before(uint64_t offset);
    // Reads a stream header; false when the data ended (after zero bytes) instead.
    Result<bool> read_stream_header();
    Status rest_is_zero(uint64_t stream_byte);
    // Finds and decodes the block whose marker is at block_start_.
    Status read_block(uint32_t block_crc);
    // The block's decoded bytes are in out_ and it ends at bit `stop`.
    Status accept_block(uint32_t block_crc, uint64_t stop);
    // Puts a block's output that came whole from elsewhere in out_.
    void take_output(std::vector<std::byte> out);
    Status finish_stream();

    VolumeReader reader_;
    std::vector<uint8_t> input_;  // compressed bytes from input_base_ on
    uint64_t input_base_ = 0;
    uint64_t bit_ = 0;  // archive bit position of the next unread bit
    uint64_t end_ = 0;  // archive offset where the compressed data ends
    std::vector<std::byte> out_;  // the current block's decoded bytes, out_[0, out_len_)
    size_t out_len_ = 0;
    size_t out_pos_ = 0;
    uint64_t block_start_ = 0;
    uint32_t combined_crc_ = 0;
    uint8_t level_ = 9;
    bool at_stream_start_ = true;
    bool finished_ = false;
    Bzip2BlockDecoder decoder_;
    std::unique_ptr<Bzip2BlocksAhead> ahead_;
    std::shared_ptr<Bzip2BlockList> record_;
    uint64_t blocks_from_ahead_ = 0;
    std::shared_ptr<Bzip2HeadBlocks> keep_head_;
    std::shared_ptr<Bzip2HeadBlocks> head_;
    uint64_t blocks_from_head_ = 0;
};

// A reader at `start`; nothing at or beyond archive offset `end` is read.
Bzip2Reader open_bzip2_reader(VolumeReader reader, uint64_t end, const Bzip2Start& start);

// The reader says only what it found, since an extraction may have cut the
// archive already; planning and a test, which change nothing, add this.
EngineError bzip2_archive_untouched(EngineError error);

// Decoded bytes into `buf`: at least one, or 0 at the end of the data. A read
// hands out bytes of one block only, so a point may follow each block.
Result<size_t> scan_bzip2_blocks(Bzip2Reader& reader, std::span<std::byte> buf);
// The same bytes, at most `max`, where the reader holds them: valid until its
// next read. Empty at the end of the data.
Result<std::span<const std::byte>> view_bzip2_blocks(Bzip2Reader& reader, size_t max);

// The next n (at most 64) bits, most significant first.
Result<uint64_t> read_bits(Bzip2Reader& reader, unsigned n);

// Succeeds once the input holds the byte at archive `offset`.
Status fill_input_to(Bzip2Reader& reader, uint64_t offset);
// Appends to `to` the archive's bytes from offset `from` on, at most `most`
// and never past its end: the read that fills the input, also for bytes read
// ahead of it.
Status read_input_piece(Bzip2Reader& reader, uint64_t from, std::vector<uint8_t>& to, size_t most);

}  // namespace vantrel
