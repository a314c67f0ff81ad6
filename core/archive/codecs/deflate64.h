// Deflate64 ("enhanced deflate", ZIP method 9, 7z coder 040109): deflate with
// a 64 KiB window, length code 285 carrying 16 extra bits and distance codes
// 30 and 31. No packaged library decodes it, so this is our own decoder.
#pragma once

#include "core/archive/codecs/byte_source.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace vantrel {

// A canonical Huffman code as deflate stores it (least significant bit first),
// looked up through a root table and second-level tables for longer codes.
class HuffmanTable {
public:
    // Entry layout: symbol << 16 | code length, or a link to a second-level
    // table (offset << 16 | index bits << 8 | link flag), or the invalid flag.
    static constexpr uint32_t link_flag = 0x10;
    static constexpr uint32_t invalid_flag = 0x20;

    // False for an over-subscribed code, or an incomplete one other than a
    // single code of length 1. No codes at all gives a table of invalid entries.
    bool build(const uint8_t* lengths, unsigned count, unsigned root_bits);

    uint32_t lookup(uint64_t bits) const {
        uint32_t e = entries_[bits & root_mask_];
        if (e & link_flag)
            e = entries_[(e >> 16) + ((bits >> root_bits_) & ((1u << ((e >> 8) & 15)) - 1))];
        return e;
    }

private:
    std::vector<uint32_t> entries_;
    unsigned root_bits_ = 0;
    uint32_t root_mask_ = 0;
};

class Deflate64Decoder final : public ByteSource {
public:
    // Reads the raw deflate64 data from `input`, which must outlive the decoder.
    explicit Deflate64Decoder(ByteSource& input);

    // Decoded bytes; 0 once the final block has been decoded. Damaged data and
    // data that ends before the final block are damaged errors.
    Result<size_t> read(std::span<std::byte> out) override;

private:
    enum class State { BlockHeader, Stored, Huffman, Done };

    Status decode_more(size_t limit);
    Status read_block_header();
    Status read_dynamic_tables();
    Status copy_stored(size_t limit);
    Status decode_huffman(size_t limit);

    // Makes at least 8 bytes readable from `p` (zeros past the input's end)
    // and returns where `p`'s byte now is.
    const uint8_t* refill_input(const uint8_t* p);
    void fill_bits();
    uint32_t take_bits(unsigned n);
    // True when more bits were consumed than the input holds.
    bool overrun() const;

    ByteSource& input_;
    std::unique_ptr<uint8_t[]> in_;
    const uint8_t* in_pos_ = nullptr;
    const uint8_t* in_end_ = nullptr;
    const uint8_t* real_end_ = nullptr;  // end of the input's bytes once it has ended
    bool input_ended_ = false;
    std::optional<EngineError> input_error_;
    uint64_t bits_ = 0;
    unsigned bit_count_ = 0;

    State state_ = State::BlockHeader;
    bool failed_ = false;
    bool final_block_ = false;
    uint32_t stored_left_ = 0;
    HuffmanTable literals_;
    HuffmanTable distances_;

    // Decoded data: the last 64 KiB of history, then the bytes not yet read.
    std::unique_ptr<uint8_t[]> window_;
    size_t write_pos_ = 0;
    size_t read_pos_ = 0;
};

}  // namespace vantrel
