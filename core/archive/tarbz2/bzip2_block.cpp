/*
 * Both decode overloads supply a callback that copies the block's bytes. frame() uses it to build
 * a complete stream in framed_, and run() feeds that stream to libbz2. Since framed_ carries the
 * data between the two, frame() must come first and one decoder cannot serve two threads at once.
 * out_len is zeroed before framing because run() appends from there. A false result rejects the
 * candidate; an error means libbz2 lacked memory or could not start.
 */
#include "core/archive/tarbz2/bzip2_block.h"

#include "core/archive/tarbz2/bzip2_magic.h"
#include "core/out_of_memory.h"

#include <bzlib.h>

#include <algorithm>
#include <memory>

namespace vantrel {
namespace {

constexpr size_t first_out_size = 1 << 20;

// Appends bits to a byte vector, most significant first.
class BitAppender {
public:
    explicit BitAppender(std::vector<uint8_t>& bytes) : bytes_(bytes) {}
    // Writes the low n bits of value, n at most 64. With used_ = 3 and n = 8, the first pass puts
    // the top 5 bits into the low end of the open byte, and the second puts the other 3 at the top
    // of a new byte.
    void put(uint64_t value, unsigned n) {
        while (n > 0) {
            if (used_ == 0) bytes_.push_back(0);
            unsigned room = 8 - used_;
            unsigned take = std::min(room, n);
            unsigned piece = static_cast<unsigned>((value >> (n - take)) & ((1u << take) - 1));
            bytes_.back() = static_cast<uint8_t>(bytes_.back() | (piece << (room - take)));
            used_ = (used_ + take) % 8;
            n -= take;
        }
    }

private:
    std::vector<uint8_t>& bytes_;
    unsigned used_ = 0;  // bits of the last byte in use; 0 when it is full
};

}  // namespace

bool Bzip2BlockDecoder::frame(const Gather& gather, uint64_t start, uint64_t stop, uint8_t level,
                              const uint32_t* block_crc) {
    uint64_t bits = stop - start;
    uint64_t first = start / 8;
    unsigned shift = static_cast<unsigned>(start % 8);
    size_t whole = static_cast<size_t>(bits / 8);
    // Every byte holding a bit of the block.
    size_t held = static_cast<size_t>((stop + 7) / 8 - first);
    framed_.resize(4 + held);
    framed_[0] = 'B';
    framed_[1] = 'Z';
    framed_[2] = 'h';
    framed_[3] = static_cast<uint8_t>('0' + level);
    if (!gather(framed_.data() + 4, first, held)) return false;
    std::span<const uint8_t> raw(framed_.data() + 4, held);
    // The CRC and the leftover bits must be read before the shift below overwrites raw in place.
    // For start 35 and stop 100, held is 9 bytes from byte 4, whole is 8 and rest is 1: the bit at
    // position 99.
    uint32_t crc = block_crc ? *block_crc : static_cast<uint32_t>(bits_at(raw, first, start + bzip2_magic_bits, 32));
    unsigned rest = static_cast<unsigned>(bits % 8);
    uint64_t tail_bits = rest != 0 ? bits_at(raw, first, start + whole * 8, rest) : 0;
    if (shift != 0) {
        // Byte k of the block takes the low bits of held byte k and the high
        // bits of the next, which is still held: moved in place, front to back.
        uint8_t* b = framed_.data() + 4;
        for (size_t k = 0; k < whole; ++k) b[k] = static_cast<uint8_t>((b[k] << shift) | (b[k + 1] >> (8 - shift)));
    }
    framed_.resize(4 + whole);
    BitAppender tail(framed_);
    if (rest != 0) tail.put(tail_bits, rest);
    tail.put(bzip2_end_magic, bzip2_magic_bits);
    tail.put(crc, 32);
    return true;
}

Result<bool> Bzip2BlockDecoder::decode(std::span<const uint8_t> bytes, uint64_t base, uint64_t start, uint64_t stop,
                                       uint8_t level, uint32_t block_crc, size_t max_out,
                                       std::vector<std::byte>& out, size_t& out_len) {
    out_len = 0;
    auto gather = [&](uint8_t* to, uint64_t offset, size_t n) {
        std::copy_n(bytes.begin() + static_cast<ptrdiff_t>(offset - base), n, to);
        return true;
    };
    // This gather cannot report failure, so the result is not looked at; the caller's bytes must
    // cover the whole block.
    frame(gather, start, stop, level, &block_crc);
    return run(max_out, out, out_len);
}

Result<bool> Bzip2BlockDecoder::decode(const Bzip2Pieces& pieces, uint64_t start, uint64_t stop, uint8_t level,
                                       size_t max_out, std::vector<std::byte>& out, size_t& out_len) {
    out_len = 0;
    auto gather = [&](uint8_t* to, uint64_t offset, size_t n) {
        for (const std::shared_ptr<const Bzip2Piece>& piece : pieces) {
            if (n == 0) break;
            if (piece->end() <= offset) continue;
            // A gap before the wanted offset: later pieces start further on still, so the block
            // cannot be completed.
            if (piece->offset > offset) return false;
            size_t take = static_cast<size_t>(std::min<uint64_t>(n, piece->end() - offset));
            std::copy_n(piece->bytes.begin() + static_cast<ptrdiff_t>(offset - piece->offset), take, to);
            to += take;
            offset += take;
            n -= take;
        }
        return n == 0;
    };
    if (!frame(gather, start, stop, level, nullptr)) return false;
    return run(max_out, out, out_len);
}

Result<bool> Bzip2BlockDecoder::run(size_t max_out, std::vector<std::byte>& out, size_t& out_len) {
    bz_stream bz{};
    const int started = library_memory_fault() ? BZ_MEM_ERROR : BZ2_bzDecompressInit(&bz, 0, 0);
    if (started == BZ_MEM_ERROR) return out_of_memory(decode_to_do);
    if (started != BZ_OK) return error_msg_static("cannot start the bzip2 decoder");
    // Made only after a successful start, so that every return below frees the decoder's memory.
    std::unique_ptr<bz_stream, int (*)(bz_stream*)> guard(&bz, BZ2_bzDecompressEnd);
    // libbz2 never writes through next_in.
    bz.next_in = reinterpret_cast<char*>(framed_.data());
    bz.avail_in = static_cast<unsigned>(framed_.size());

    for (;;) {
        if (out_len == out.size()) {
            if (out.size() > max_out) return false;
            allocation_fault_point();
            // One byte beyond max_out is allowed so that too much output shows itself as out_len >
            // max_out. For a limit of 46,800,000, an empty buffer grows from 1 MiB by doubling to
            // 32 MiB, then to 46,800,001 bytes.
            out.resize(std::min(max_out + 1, std::max(first_out_size, out.size() * 2)));
        }
        bz.next_out = reinterpret_cast<char*>(out.data() + out_len);
        bz.avail_out = static_cast<unsigned>(out.size() - out_len);
        unsigned before_in = bz.avail_in;
        unsigned before_out = bz.avail_out;
        int rc = BZ2_bzDecompress(&bz);
        out_len = out.size() - bz.avail_out;
        if (out_len > max_out) return false;
        // Input left over means the stream ended before the candidate's stop, so that stop is not
        // the block's end.
        if (rc == BZ_STREAM_END) return bz.avail_in == 0;
        // The block's tables are taken when its header is read.
        if (rc == BZ_MEM_ERROR) return out_of_memory(decode_to_do);
        if (rc != BZ_OK) return false;
        // Input used up without the stream's end: the block was cut short.
        if (bz.avail_in == before_in && bz.avail_out == before_out) return false;
    }
}

}  // namespace vantrel
