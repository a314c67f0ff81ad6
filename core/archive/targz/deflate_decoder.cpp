/*
 * Inflates raw deflate data from a buffer refilled from the volumes, starting at any bit. Each
 * inflate call stops at a block boundary at the latest and updates consumed_ and data_type_, from
 * which the archive position is derived. Once a stream has ended, return_unused_bytes must run
 * before reset_stream, which clears the count of held bits.
 */
#include "core/archive/targz/deflate_decoder.h"

#include "core/out_of_memory.h"

#include <zlib.h>

#include <algorithm>
#include <climits>

namespace vantrel {
namespace {

constexpr std::string_view reading_context = "reading the archive";

}  // namespace

void DeflateDecoder::EndInflate::operator()(z_stream_s* stream) const {
    inflateEnd(stream);  // harmless on a stream whose set-up failed
    delete stream;
}

DeflateDecoder::DeflateDecoder(VolumeReader reader)
    : reader_(std::move(reader)),
      input_(std::make_unique_for_overwrite<std::byte[]>(deflate_input_size)),
      stream_(new z_stream{}) {}

// Splits the position into a byte and a shift: bit 8003 gives byte 1000 and shift 3, so that
// byte's upper 5 bits are primed into zlib and normal reading goes on at byte 1001.
Result<DeflateDecoder> start_deflate(VolumeReader reader, uint64_t bit, uint64_t end,
                                     std::span<const uint8_t> window) {
    uint64_t byte = bit / 8;
    unsigned shift = static_cast<unsigned>(bit % 8);
    unsigned partial = 0;
    if (shift != 0) {
        std::byte first{};
        VT_TRY(read_fully_at(reader, byte, std::span<std::byte>(&first, 1), reading_context));
        byte += 1;
        partial = std::to_integer<unsigned>(first) >> shift;
    }

    DeflateDecoder decoder(std::move(reader));
    int rc = library_memory_fault() ? Z_MEM_ERROR : inflateInit2(decoder.stream_.get(), -15);
    if (rc == Z_MEM_ERROR) return out_of_memory(decode_to_do);
    if (rc != Z_OK) return format_error("starting the deflate decoder failed ({})", rc);
    decoder.next_read_ = decoder.base_ = byte;
    decoder.end_ = end;

    if (shift != 0) {
        rc = inflatePrime(decoder.stream_.get(), static_cast<int>(8 - shift), static_cast<int>(partial));
        if (rc != Z_OK) return format_error("resuming the deflate decoder failed ({})", rc);
    }
    // The first block may copy from output before the start point, which inflate can only find in
    // this window.
    if (!window.empty()) {
        rc = inflateSetDictionary(decoder.stream_.get(), window.data(), static_cast<uInt>(window.size()));
        if (rc != Z_OK) return format_error("resuming the deflate decoder failed ({})", rc);
    }
    return decoder;
}

Status DeflateDecoder::refill_input() {
    if (consumed_ < input_len_ || next_read_ >= end_) return ok_status();
    size_t n = static_cast<size_t>(std::min<uint64_t>(deflate_input_size, end_ - next_read_));
    // Emptied before the read, so a failed read leaves no stale bytes to decode and next_read_
    // still names the same piece.
    input_len_ = consumed_ = 0;
    base_ = next_read_;
    VT_TRY(read_fully_at(reader_, next_read_, std::span<std::byte>(input_.get(), n), reading_context));
    input_len_ = n;
    next_read_ += n;
    return ok_status();
}

Result<size_t> DeflateDecoder::inflate_step(std::span<std::byte> out) {
    if (out.empty() || ended_) return size_t{0};
    z_stream& zs = *stream_;
    uInt room = static_cast<uInt>(std::min<size_t>(out.size(), UINT_MAX));

    // Runs inflate over the buffered input into `space` bytes of `out`; gives
    // the status and the bytes produced.
    auto run = [&](uInt space, size_t& produced) {
        zs.next_in = reinterpret_cast<Bytef*>(input_.get() + consumed_);
        zs.avail_in = static_cast<uInt>(input_len_ - consumed_);
        zs.next_out = reinterpret_cast<Bytef*>(out.data());
        zs.avail_out = space;
        int rc = inflate(&zs, Z_BLOCK);
        consumed_ = input_len_ - zs.avail_in;
        data_type_ = zs.data_type;
        produced = space - zs.avail_out;
        return rc;
    };
    auto damaged_data = [&]() {
        return damaged(format_error("its compressed data is damaged ({})", zs.msg ? zs.msg : "unknown error"));
    };

    for (;;) {
        VT_TRY(refill_input());
        size_t produced = 0;
        int rc = run(room, produced);
        // Z_BUF_ERROR only says that this call made no progress; it means damage when no input is
        // left.
        if (rc == Z_BUF_ERROR) {
            if (consumed_ == input_len_ && next_read_ >= end_)
                return damaged(error_msg_static("its compressed data ends early"));
        } else if (rc == Z_STREAM_END) {
            ended_ = true;
            return produced;
        } else if (rc == Z_MEM_ERROR) {
            return out_of_memory(decode_to_do);
        } else if (rc != Z_OK) {
            return damaged_data();
        }
        // A block can end without output, as an empty stored block does. Returning 0 there would
        // look like the stream's end, so decoding goes on unless the stop bit is reached.
        if (produced == 0) {
            if (at_stop_bit()) return produced;
            continue;
        }
        if ((data_type_ & 192) == 192) {
            // The last block is complete; the stream end must follow at once.
            size_t extra = 0;
            // Z_BLOCK stops before the stream end is reported, so a second call fetches it. If its
            // one byte of room gets filled, out[0] is overwritten, but the step fails then.
            int end_rc = run(1, extra);
            if (end_rc != Z_STREAM_END || extra != 0) return damaged_data();
            ended_ = true;
        }
        return produced;
    }
}

Result<std::vector<uint8_t>> DeflateDecoder::window() const {
    std::vector<uint8_t> window(deflate_window_size);
    uInt length = 0;
    int rc = inflateGetDictionary(stream_.get(), window.data(), &length);
    if (rc != Z_OK) return format_error("reading the deflate window failed ({})", rc);
    window.resize(length);
    return window;
}

void DeflateDecoder::return_unused_bytes() {
    // The low six bits count held bits: 83 is 64 + 19, and 83 / 8 % 8 gives 2 whole bytes; the
    // other 3 bits belong to the ended stream's last byte.
    uint64_t held = static_cast<uint64_t>((data_type_ / 8) % 8);
    if (held <= consumed_) {
        consumed_ -= held;
        return;
    }
    // The bytes came from an earlier piece of input: read again from them.
    base_ = base_ + consumed_ - held;
    // The emptied buffer makes the next refill start at base_: from base_ 5000, consumed_ 1 and 2
    // held bytes, that is 4999.
    consumed_ = 0;
    input_len_ = 0;
    next_read_ = base_;
}

// The buffered input and its position stay; zlib's state and window start afresh.
Status DeflateDecoder::reset_stream() {
    int rc = inflateReset(stream_.get());
    if (rc != Z_OK) return format_error("restarting the deflate decoder failed ({})", rc);
    ended_ = false;
    data_type_ = 0;
    return ok_status();
}

}  // namespace vantrel
