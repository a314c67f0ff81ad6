// BCJ2 (7z coder 0303011B): the x86 branch converter with four inputs. The
// main stream holds the code with CALL (E8), JMP (E9) and Jcc (0F 8x) targets
// taken out; the call and jump streams hold those targets as absolute
// big-endian addresses; a range-coded stream tells for each such opcode
// whether its target was taken out.
#pragma once

#include "core/archive/codecs/byte_source.h"

#include <array>
#include <cstdint>
#include <memory>

namespace vantrel {

class Bcj2Decoder final : public ByteSource {
public:
    // The four sources must outlive the decoder; `unpack_size` is the size of
    // the decoded output, which the streams themselves do not record.
    Bcj2Decoder(ByteSource& main, ByteSource& call, ByteSource& jump, ByteSource& range, uint64_t unpack_size);
    ~Bcj2Decoder() override;

    // Decoded bytes, 0 after `unpack_size` of them. An input that ends too
    // early or a range coder that does not start properly is damage.
    Result<size_t> read(std::span<std::byte> out) override;

private:
    class Input;

    Status start();
    Status convert_branch();
    Result<size_t> decode(uint8_t* out, size_t size);

    std::unique_ptr<Input> main_, call_, jump_, range_in_;
    uint64_t left_;
    uint64_t position_ = 0;  // output position, for the relative targets

    bool started_ = false;
    bool failed_ = false;
    uint32_t range_ = 0, code_ = 0;
    std::array<uint16_t, 256 + 2> probs_;

    uint8_t prev_ = 0;            // the last byte out, as the opcode test sees it
    bool branch_waiting_ = false;  // an opcode was written; its bit is not decoded yet
    uint8_t opcode_ = 0, before_opcode_ = 0;
    std::array<uint8_t, 4> target_{};
    unsigned target_left_ = 0;  // bytes of target_ still to write
};

}  // namespace vantrel
