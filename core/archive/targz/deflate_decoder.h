// DeflateDecoder: raw inflate over an archive's volumes that can start at any
// bit position with a saved window and stops at every block boundary, so the
// caller can record a place to restart from in a later run.
#pragma once

#include "core/archive/storage/volume_reader.h"
#include "core/result.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

struct z_stream_s;

namespace vantrel {

inline constexpr size_t deflate_input_size = 1 << 20;  // one read of compressed input
inline constexpr size_t deflate_window_size = 32768;   // the largest deflate distance

class DeflateDecoder {
public:
    DeflateDecoder(DeflateDecoder&&) noexcept = default;
    DeflateDecoder& operator=(DeflateDecoder&&) noexcept = default;

    // Decodes into `out`, stopping early at a block boundary once something was
    // produced. 0 only for an empty `out`, once the deflate stream has ended,
    // or at the stop bit.
    Result<size_t> inflate_step(std::span<std::byte> out);
    // A block boundary at or after `bit` ends a step even when the step
    // produced nothing there, so a decode can end exactly at a known point.
    void set_stop_bit(uint64_t bit) { stop_bit_ = bit; }
    bool at_stop_bit() const { return at_block_boundary() && bit_position() >= stop_bit_; }
    // Reads the next piece of input when every buffered byte was taken.
    Status refill_input();

    bool ended() const { return ended_; }
    // The inflate state's last report: low 6 bits the bits held but unused,
    // 64 inside the last block, 128 at a block boundary.
    int data_type() const { return data_type_; }
    // Between two blocks of a stream that has more blocks to come.
    bool at_block_boundary() const { return !ended_ && (data_type_ & 192) == 128; }
    // Archive offset of the next byte the inflate state will take.
    uint64_t next_byte() const { return base_ + consumed_; }
    // Archive bit position of the next bit the inflate state will use.
    uint64_t bit_position() const { return next_byte() * 8 - static_cast<uint64_t>(data_type_ & 63); }
    uint64_t end() const { return end_; }

    // The last decoded bytes of the stream (at most 32 KiB), to restart with.
    Result<std::vector<uint8_t>> window() const;

    // Byte-wise access to the input for the framing around the deflate data
    // (gzip headers and trailers): the next byte, or none at the end.
    Result<std::optional<uint8_t>> next_input_byte() {
        if (consumed_ == input_len_) VT_TRY(refill_input());
        if (consumed_ == input_len_) return std::optional<uint8_t>();
        return std::optional<uint8_t>(static_cast<uint8_t>(input_[consumed_++]));
    }
    // After the stream ended, hands the whole bytes the inflate state read
    // ahead back to the input, so what follows the deflate data is read next.
    void return_unused_bytes();
    // Makes the decoder ready for another deflate stream at the input position.
    Status reset_stream();

private:
    friend Result<DeflateDecoder> start_deflate(VolumeReader reader, uint64_t bit, uint64_t end,
                                                std::span<const uint8_t> window);
    explicit DeflateDecoder(VolumeReader reader);

    struct EndInflate {
        void operator()(z_stream_s* stream) const;
    };

    VolumeReader reader_;
    std::unique_ptr<std::byte[]> input_;
    std::unique_ptr<z_stream_s, EndInflate> stream_;  // zlib points back at it, so it stays put
    size_t input_len_ = 0;
    uint64_t next_read_ = 0;
    uint64_t end_ = 0;
    uint64_t base_ = 0;      // archive offset of input_[0]
    uint64_t consumed_ = 0;  // bytes of input_ taken by the inflate state
    uint64_t stop_bit_ = UINT64_MAX;
    int data_type_ = 0;
    bool ended_ = false;
};

// A decoder whose first bit is `bit` (counted from the first byte of the
// joined volumes) and which reads nothing at or beyond `end`. `window` is the
// output that preceded `bit` in the same deflate stream (empty at its start).
Result<DeflateDecoder> start_deflate(VolumeReader reader, uint64_t bit, uint64_t end,
                                     std::span<const uint8_t> window);

}  // namespace vantrel
