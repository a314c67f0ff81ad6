// The RISC-V branch converter (7z and xz filter ID 0x0B), decoder side:
// liblzma 5.4 predates it. The encoder replaced the targets of JAL (rd x1 or
// x5) and of AUIPC pairs with absolute addresses; this turns them back.
#pragma once

#include "core/archive/codecs/byte_source.h"

#include <cstdint>
#include <memory>

namespace vantrel {

// Converts `data` in place, `position` being the stream offset of its first
// byte. Returns how many leading bytes are final; the rest (fewer than 8
// bytes, or the last bytes of an instruction pair) must be converted again
// with more data after them, or left as they are at the stream's end.
size_t riscv_bcj_decode(uint8_t* data, size_t size, uint32_t position);

class RiscvBcjDecoder final : public ByteSource {
public:
    // `start_offset` is the filter's start position (0 unless the coder's
    // properties give one). `input` must outlive the decoder.
    explicit RiscvBcjDecoder(ByteSource& input, uint32_t start_offset = 0);

    Result<size_t> read(std::span<std::byte> out) override;

private:
    ByteSource& input_;
    std::unique_ptr<uint8_t[]> buffer_;
    size_t read_pos_ = 0;  // next byte to hand out
    size_t ready_ = 0;     // bytes [0, ready_) are converted
    size_t filled_ = 0;    // bytes [0, filled_) came from the input
    uint32_t position_;    // stream position of buffer_[0]
    bool ended_ = false;
};

}  // namespace vantrel
