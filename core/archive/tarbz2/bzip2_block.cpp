#include "core/archive/tarbz2/bzip2_block.h"

#include "core/archive/tarbz2/bzip2_magic.h"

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

void Bzip2BlockDecoder::frame(std::span<const uint8_t> bytes, uint64_t base, uint64_t start, uint64_t stop,
                              uint8_t level, uint32_t block_crc) {
    uint64_t bits = stop - start;
    size_t first = static_cast<size_t>(start / 8 - base);
    unsigned shift = static_cast<unsigned>(start % 8);
    size_t whole = static_cast<size_t>(bits / 8);
    framed_.clear();
    framed_.reserve(4 + whole + 12);
    for (char c : {'B', 'Z', 'h'}) framed_.push_back(static_cast<uint8_t>(c));
    framed_.push_back(static_cast<uint8_t>('0' + level));
    if (shift == 0) {
        framed_.insert(framed_.end(), bytes.begin() + first, bytes.begin() + first + whole);
    } else {
        // Byte k of the block takes the low bits of one source byte and the
        // high bits of the next; the last whole byte's next byte still lies
        // inside the block or right after it.
        for (size_t k = 0; k < whole; ++k)
            framed_.push_back(static_cast<uint8_t>((bytes[first + k] << shift) | (bytes[first + k + 1] >> (8 - shift))));
    }
    BitAppender tail(framed_);
    unsigned rest = static_cast<unsigned>(bits % 8);
    if (rest != 0) tail.put(bits_at(bytes, base, start + whole * 8, rest), rest);
    tail.put(bzip2_end_magic, bzip2_magic_bits);
    tail.put(block_crc, 32);
}

Result<bool> Bzip2BlockDecoder::decode(std::span<const uint8_t> bytes, uint64_t base, uint64_t start, uint64_t stop,
                                       uint8_t level, uint32_t block_crc, size_t max_out,
                                       std::vector<std::byte>& out, size_t& out_len) {
    frame(bytes, base, start, stop, level, block_crc);
    out_len = 0;

    bz_stream bz{};
    if (BZ2_bzDecompressInit(&bz, 0, 0) != BZ_OK) return error_msg_static("cannot start the bzip2 decoder");
    std::unique_ptr<bz_stream, int (*)(bz_stream*)> guard(&bz, BZ2_bzDecompressEnd);
    // libbz2 never writes through next_in.
    bz.next_in = reinterpret_cast<char*>(framed_.data());
    bz.avail_in = static_cast<unsigned>(framed_.size());

    for (;;) {
        if (out_len == out.size()) {
            if (out.size() > max_out) return false;
            out.resize(std::min(max_out + 1, std::max(first_out_size, out.size() * 2)));
        }
        bz.next_out = reinterpret_cast<char*>(out.data() + out_len);
        bz.avail_out = static_cast<unsigned>(out.size() - out_len);
        unsigned before_in = bz.avail_in;
        unsigned before_out = bz.avail_out;
        int rc = BZ2_bzDecompress(&bz);
        out_len = out.size() - bz.avail_out;
        if (out_len > max_out) return false;
        if (rc == BZ_STREAM_END) return bz.avail_in == 0;
        if (rc != BZ_OK) return false;
        // Input used up without the stream's end: the block was cut short.
        if (bz.avail_in == before_in && bz.avail_out == before_out) return false;
    }
}

}  // namespace vantrel
