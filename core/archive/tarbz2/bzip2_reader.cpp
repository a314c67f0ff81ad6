/*
 * Walks a bzip2 archive block by block and hands out the decoded bytes. view_bzip2_blocks drives
 * it: it reads a stream header where one is due, then a marker, and lets read_block find the
 * block's end and fill out_. A block comes from the kept head blocks, from those decoded ahead, or
 * from a search that tries each candidate marker; accept_block then moves the position on in all
 * three cases. bit_ is the next bit to read, block_start_ the last boundary reached, and input_
 * holds archive bytes from input_base_ on.
 */
#include "core/archive/tarbz2/bzip2_reader.h"

#include "core/archive/tarbz2/bzip2_magic.h"

#include <algorithm>
#include <string_view>

namespace vantrel {
namespace {

// Bounds the decoding spent on one block, as each candidate is decoded again from the block's
// start.
constexpr unsigned max_false_signatures = 64;

constexpr std::string_view reading_context = "reading the bzip2 archive; check that all volumes are available";
constexpr std::string_view ends_early = "the bzip2 data ends early or is damaged (no CRC-checked boundary)";
constexpr std::string_view not_bzip2 = "the file does not start with a bzip2 stream";

EngineError trailing_data(uint64_t byte) {
    return format_error("unexpected data follows the compressed data at byte {}", byte);
}

uint32_t rotate_left(uint32_t value) { return (value << 1) | (value >> 31); }

}  // namespace

// Only errors of kind Message get the added advice; others pass through unchanged. The error is
// rebuilt around the new text, so its context lines are copied over in order.
EngineError bzip2_archive_untouched(EngineError error) {
    if (!error.is(ErrorKind::Message)) return error;
    EngineError said(ErrorKind::Message,
                     error.root_text() + "; the archive is damaged and was not changed. Download it again");
    for (const std::string& line : error.context()) said.add_context(line);
    return said;
}

Bzip2Reader open_bzip2_reader(VolumeReader reader, uint64_t end, const Bzip2Start& start) {
    Bzip2Reader bzip2(std::move(reader));
    bzip2.end_ = end;
    // The start may lie inside a byte: bit 83 makes input_base_ 10, and reading begins at bit 3 of
    // that byte.
    bzip2.bit_ = bzip2.block_start_ = start.bit;
    bzip2.input_base_ = start.bit / 8;
    bzip2.level_ = start.level;
    bzip2.combined_crc_ = start.combined_crc;
    bzip2.at_stream_start_ = start.at_stream_start;
    return bzip2;
}

std::optional<uint64_t> Bzip2Reader::resume_offset() const {
    if (!can_take_point()) return std::nullopt;
    return block_start_ / 8;
}

// May keep bytes before the offset, so input_ must be indexed through input_base_. With 1000 bytes
// held, dropping 499 does nothing, while dropping 500 erases them.
void Bzip2Reader::drop_input_before(uint64_t offset) {
    if (offset <= input_base_) return;
    if (offset >= input_end()) {
        input_.clear();
    } else {
        // Erasing moves every byte held beyond the offset, which reading
        // ahead makes many: done only once the bytes before it are as many.
        if (2 * (offset - input_base_) < input_.size()) return;
        input_.erase(input_.begin(), input_.begin() + static_cast<ptrdiff_t>(offset - input_base_));
    }
    input_base_ = offset;
}

Status read_input_piece(Bzip2Reader& reader, uint64_t from, std::vector<uint8_t>& to, size_t most) {
    if (from >= reader.end_) return error_msg_static(ends_early);
    size_t n = static_cast<size_t>(std::min<uint64_t>(most, reader.end_ - from));
    size_t held = to.size();
    to.resize(held + n);
    std::span<std::byte> piece(reinterpret_cast<std::byte*>(to.data() + held), n);
    Status read = read_fully_at(reader.reader_, from, piece, reading_context);
    // Without this, the bytes added for a failed read would count as held input.
    if (!read) to.resize(held);
    return read;
}

// Extends input_ without gaps until the byte at offset itself is held, or fails at the archive's
// end.
Status fill_input_to(Bzip2Reader& reader, uint64_t offset) {
    while (reader.input_end() <= offset) {
        uint64_t from = reader.input_end();
        if (from >= reader.end_) return error_msg_static(ends_early);
        size_t n = static_cast<size_t>(std::min<uint64_t>(bzip2_input_piece, reader.end_ - from));
        // Bytes read ahead for the blocks decoded on the pool are not read again.
        if (reader.ahead_) {
            // What was copied may still stop short of the offset, so the loop tests again.
            if (reader.ahead_->copy_held(reader, n) > 0) continue;
            n = reader.ahead_->unread_before(from, n);
        }
        VT_TRY(read_input_piece(reader, from, reader.input_, n));
    }
    return ok_status();
}

Result<uint64_t> read_bits(Bzip2Reader& reader, unsigned n) {
    // An empty read must not reach the last-bit computation below, which would wrap at bit 0.
    // finish_stream asks for 0 bits when it is already on a byte boundary.
    if (n == 0) return uint64_t{0};
    if (reader.bit_ + n > reader.end_ * 8) return error_msg_static(ends_early);
    // The byte of the last bit wanted: 48 bits from bit 10 end at bit 57, in byte 7. bit_ moves
    // only once the read has succeeded.
    VT_TRY(fill_input_to(reader, (reader.bit_ + n - 1) / 8));
    uint64_t value = bits_at(reader.input_, reader.input_base_, reader.bit_, n);
    reader.bit_ += n;
    return value;
}

// True when a stream follows, false at the archive's end or when only zero padding is left. bit_
// must be on a byte boundary, which finish_stream ensures by reading the padding bits. At bit 0,
// an empty or foreign file is reported as not bzip2 rather than as trailing data.
Result<bool> Bzip2Reader::read_stream_header() {
    if (bit_ == end_ * 8) {
        if (bit_ == 0) return error_msg_static(not_bzip2);
        return false;
    }
    drop_input_before(bit_ / 8);
    uint64_t stream_byte = bit_ / 8;
    bool first = bit_ == 0;
    auto not_a_stream = [&]() { return first ? error_msg_static(not_bzip2) : trailing_data(stream_byte); };

    uint64_t byte = VT_TRY(read_bits(*this, 8));
    if (byte == 0) {
        if (first) return error_msg_static(not_bzip2);
        VT_TRY(rest_is_zero(stream_byte));
        return false;
    }
    if (byte != 'B') return not_a_stream();
    if (VT_TRY(read_bits(*this, 16)) != (uint64_t{'Z'} << 8 | 'h')) return not_a_stream();
    uint64_t digit = VT_TRY(read_bits(*this, 8));
    if (digit < '1' || digit > '9')
        return format_error("the bzip2 stream at byte {} has an invalid level", stream_byte);
    level_ = static_cast<uint8_t>(digit - '0');
    combined_crc_ = 0;
    at_stream_start_ = false;
    block_start_ = bit_;
    return true;
}

// Zero bytes may pad the archive after its last stream; they are checked in
// pieces so that a long run of them is never held at once.
Status Bzip2Reader::rest_is_zero(uint64_t stream_byte) {
    uint64_t at = stream_byte;
    while (at < end_) {
        VT_TRY(fill_input_to(*this, at));
        uint64_t held_end = input_end();
        for (uint64_t i = at; i < held_end; ++i)
            if (input_[i - input_base_] != 0) return trailing_data(stream_byte);
        at = held_end;
        drop_input_before(at);
    }
    // Places the reader at the end, as if the padding had been read.
    bit_ = end_ * 8;
    return ok_status();
}

Status Bzip2Reader::read_block(uint32_t block_crc) {
    // bit_ is already past the marker and CRC, but block_start_ still points at the marker, where
    // decoding has to begin.
    uint64_t start = block_start_;
    drop_input_before(start / 8);
    uint64_t limit = start / 8 + bzip2_block_search_bytes(level_);
    size_t max_out = bzip2_block_out_limit(level_);
    // The search starts after the block's own marker and CRC, or it would find that marker first.
    uint64_t from = start + bzip2_magic_bits + 32;
    if (head_) {
        // Taken where the bytes holding it are still those planning decoded.
        std::optional<Bzip2HeadBlocks::Block> kept = head_->take(start);
        if (!head_->end()) head_.reset();
        if (kept && kept->level == level_ && kept->stop + bzip2_magic_bits <= 8 * limit) {
            // accept_block looks at the marker after the block, so input must reach that marker's
            // last bit and not just the block's end.
            VT_TRY(fill_input_to(*this, (kept->stop + bzip2_magic_bits - 1) / 8));
            if (bzip2_block_bytes_crc(input_, input_base_, start, kept->stop) == kept->crc) {
                take_output(std::move(kept->out));
                ++blocks_from_head_;
                return accept_block(block_crc, kept->stop);
            }
        }
    }
    if (ahead_) {
        // Taken only where this search's first candidate would be its end.
        std::optional<AheadBlock> block = ahead_->take(*this, start, level_);
        // The search would reach the block's end; its marker was read ahead.
        if (block && block->stop + bzip2_magic_bits <= 8 * limit) {
            VT_TRY(fill_input_to(*this, (block->stop + bzip2_magic_bits - 1) / 8));
            take_output(std::move(block->out));
            ++blocks_from_ahead_;
            return accept_block(block_crc, block->stop);
        }
        if (block) ahead_->recycle(std::move(block->out));
    }
    unsigned candidates = 0;
    for (;;) {
        uint64_t search_end = 8 * std::min(limit, input_end());
        std::optional<uint64_t> found = find_bzip2_magic(input_, input_base_, from, search_end);
        if (!found) {
            if (input_end() >= limit)
                return error_msg_static(
                    "the bzip2 block is damaged, or larger than any bzip2 compressor writes (no CRC-checked boundary)");
            // Positions whose 48 bits were all present are done with.
            if (search_end >= bzip2_magic_bits) from = std::max(from, search_end - bzip2_magic_bits + 1);
            VT_TRY(fill_input_to(*this, input_end()));
            continue;
        }
        uint64_t stop = *found;
        // The 65th candidate fails without being decoded, even if it would be the true end.
        if (++candidates > max_false_signatures)
            return format_error("the bzip2 block at bit {} holds more than {} false block signatures", start,
                                max_false_signatures);
        bool accepted = VT_TRY(decoder_.decode(input_, input_base_, start, stop, level_, block_crc, max_out, out_,
                                               out_len_));
        if (!accepted) {
            // Chance data that looks like a marker: the block goes on.
            out_len_ = 0;
            from = stop + 1;
            continue;
        }
        return accept_block(block_crc, stop);
    }
}

// The old buffer goes back to ahead_ for reuse. Here the whole vector is output, whereas the
// decoder can leave out_ longer than out_len_.
void Bzip2Reader::take_output(std::vector<std::byte> out) {
    if (ahead_) ahead_->recycle(std::move(out_));
    out_ = std::move(out);
    out_len_ = out_.size();
}

// Expects the output in out_ and the marker at stop in input_. Recording and keeping come first
// because they need block_start_ before it moves to stop.
Status Bzip2Reader::accept_block(uint32_t block_crc, uint64_t stop) {
    if (record_) record_->add(block_start_, stop, level_, out_len_);
    if (keep_head_) {
        keep_head_->keep(block_start_, stop, level_, bzip2_block_bytes_crc(input_, input_base_, block_start_, stop),
                         std::span<const std::byte>(out_.data(), out_len_));
        if (keep_head_->full()) keep_head_.reset();
    }
    // The order of blocks counts: a combined value of 0x80000001 rotates to 0x00000003 before the
    // block's CRC is mixed in.
    combined_crc_ = rotate_left(combined_crc_) ^ block_crc;
    bool stream_ends = bits_at(input_, input_base_, stop, bzip2_magic_bits) == bzip2_end_magic;
    bit_ = block_start_ = stop;
    // Closing the stream here means its last block is handed out only after the combined CRC has
    // matched.
    if (stream_ends) {
        VT_TRY(read_bits(*this, bzip2_magic_bits));
        VT_TRY(finish_stream());
    }
    return ok_status();
}

Status Bzip2Reader::finish_stream() {
    uint64_t stored = VT_TRY(read_bits(*this, 32));
    if (stored != combined_crc_)
        return error_msg_static("the bzip2 stream is damaged (combined CRC mismatch)");
    // With bit_ % 8 at 3, 5 bits remain; at 0 the outer remainder gives 0 rather than 8.
    uint64_t padding = VT_TRY(read_bits(*this, static_cast<unsigned>((8 - bit_ % 8) % 8)));
    if (padding != 0)
        return error_msg_static("the bzip2 stream has nonzero padding");
    block_start_ = bit_;
    at_stream_start_ = true;
    combined_crc_ = 0;
    return ok_status();
}

// The span points into out_, so it holds only until a later call replaces that output. An empty
// one means the data has ended, or that max was 0. Blocks or streams without output are passed
// over by the loop.
Result<std::span<const std::byte>> view_bzip2_blocks(Bzip2Reader& reader, size_t max) {
    if (max == 0) return std::span<const std::byte>{};
    for (;;) {
        if (reader.out_pos_ < reader.out_len_) {
            size_t n = std::min(max, reader.out_len_ - reader.out_pos_);
            std::span<const std::byte> bytes(reader.out_.data() + reader.out_pos_, n);
            reader.out_pos_ += n;
            return bytes;
        }
        reader.out_len_ = reader.out_pos_ = 0;
        if (reader.finished_) return std::span<const std::byte>{};
        if (reader.at_stream_start_ && !VT_TRY(reader.read_stream_header())) {
            reader.finished_ = true;
            return std::span<const std::byte>{};
        }
        uint64_t magic = VT_TRY(read_bits(reader, bzip2_magic_bits));
        // accept_block consumes the end marker that follows a block, so after a header this is a
        // stream without blocks.
        if (magic == bzip2_end_magic) {
            VT_TRY(reader.finish_stream());
        } else if (magic == bzip2_block_magic) {
            uint32_t block_crc = static_cast<uint32_t>(VT_TRY(read_bits(reader, 32)));
            VT_TRY(reader.read_block(block_crc));
        } else {
            return format_error("the bzip2 block at bit {} has a damaged header", reader.block_start_);
        }
    }
}

// Copies what one view gives, which can be less than buf holds; 0 for a non-empty buf means the
// end.
Result<size_t> scan_bzip2_blocks(Bzip2Reader& reader, std::span<std::byte> buf) {
    std::span<const std::byte> bytes = VT_TRY(view_bzip2_blocks(reader, buf.size()));
    std::copy(bytes.begin(), bytes.end(), buf.begin());
    return bytes.size();
}

}  // namespace vantrel
