#include "core/archive/codecs/riscv_bcj.h"

#include <cstring>

namespace vantrel {
namespace {

constexpr size_t buffer_size = size_t{1} << 20;

uint32_t load_le(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t{p[3]} << 24; }
uint32_t load_be(const uint8_t* p) { return uint32_t{p[0]} << 24 | p[1] << 16 | p[2] << 8 | p[3]; }
void store_le(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

size_t riscv_bcj_decode(uint8_t* data, size_t size, uint32_t position) {
    if (size < 8) return 0;
    size_t last = size - 8;
    size_t i = 0;
    // Instructions are 2-byte aligned; every candidate is looked at with the
    // 8 bytes from it in view, as the encoder did.
    for (; i <= last; i += 2) {
        uint8_t* p = data + i;
        uint32_t pc = position + static_cast<uint32_t>(i);
        if (p[0] == 0xEF) {
            // JAL with rd x1 or x5: the encoder stored the absolute target's
            // bits 1-20 as plain big-endian bits over the immediate.
            if ((p[1] & 0x0D) != 0) continue;
            uint32_t target = ((p[1] & 0xF0u) << 13) | (uint32_t{p[2]} << 9) | (uint32_t{p[3]} << 1);
            uint32_t offset = target - pc;
            p[1] = static_cast<uint8_t>((p[1] & 0x0F) | ((offset >> 8) & 0xF0));
            p[2] = static_cast<uint8_t>(((offset >> 16) & 0x0F) | ((offset >> 7) & 0x10) | ((offset << 4) & 0xE0));
            p[3] = static_cast<uint8_t>(((offset >> 4) & 0x7F) | ((offset >> 13) & 0x80));
            i += 2;
            continue;
        }
        if ((p[0] & 0x7F) != 0x17) continue;

        uint32_t auipc = load_le(p);
        uint32_t second;
        if ((auipc & 0xE80) != 0) {
            // rd is neither x0 nor x2: the encoder left real pairs of this
            // form only when it swapped the fields of a look-alike; undo that.
            second = load_le(p + 4);
            // Same register (AUIPC rd = rs1 of the second) and a 32-bit second opcode?
            if ((((auipc << 8) ^ (second - 3)) & 0xF8003) != 0) {
                i += 4;
                continue;
            }
            uint32_t word = (auipc & 0xFFFFF000) + (second >> 20);
            auipc = 0x17 | (2 << 7) | (second << 12);
            second = word;
        } else {
            // rd x2 marks a converted pair: the second instruction's low 20
            // bits sit in the AUIPC's upper bits and a big-endian absolute
            // address follows. It needs the second opcode's low bits set and
            // a register other than x0 and x2.
            uint32_t reg = auipc >> 27;
            if (static_cast<uint32_t>((auipc - 0x3117) << 18) >= (reg & 0x1D)) {
                i += 2;
                continue;
            }
            uint32_t offset = load_be(p + 4) - pc;
            second = (auipc >> 12) | (offset << 20);
            auipc = 0x17 | (reg << 7) | ((offset + 0x800) & 0xFFFFF000);
        }
        store_le(p, auipc);
        store_le(p + 4, second);
        i += 6;
    }
    return i;
}

RiscvBcjDecoder::RiscvBcjDecoder(ByteSource& input, uint32_t start_offset)
    : input_(input), buffer_(new uint8_t[buffer_size]), position_(start_offset) {}

Result<size_t> RiscvBcjDecoder::read(std::span<std::byte> out) {
    if (out.empty()) return size_t{0};
    while (read_pos_ == ready_) {
        if (ended_ && ready_ == filled_) return size_t{0};
        // Keep the unconverted tail and read more behind it.
        size_t tail = filled_ - ready_;
        std::memmove(buffer_.get(), buffer_.get() + ready_, tail);
        position_ += static_cast<uint32_t>(ready_);
        read_pos_ = ready_ = 0;
        filled_ = tail;
        while (!ended_ && filled_ < buffer_size) {
            size_t n = VT_TRY(input_.read(
                std::span<std::byte>(reinterpret_cast<std::byte*>(buffer_.get()) + filled_, buffer_size - filled_)));
            if (n == 0) ended_ = true;
            filled_ += n;
            if (filled_ - tail >= (buffer_size >> 4)) break;  // enough to work on
        }
        ready_ = riscv_bcj_decode(buffer_.get(), filled_, position_);
        if (ended_) ready_ = filled_;  // the last few bytes stay as they are
    }
    size_t n = std::min(out.size(), ready_ - read_pos_);
    std::memcpy(out.data(), buffer_.get() + read_pos_, n);
    read_pos_ += n;
    return n;
}

}  // namespace vantrel
