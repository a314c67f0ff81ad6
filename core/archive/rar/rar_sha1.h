// SHA-1 as the RAR 3.x key derivation needs it: an update mode that writes
// each block's final message-schedule words back into the caller's input,
// which the derivation then hashes in later rounds. Library SHA-1 cannot
// expose the schedule, hence this small implementation.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace vantrel {

class RarSha1 {
public:
    RarSha1();
    // With `write_back`, every block compressed straight from `data` is
    // overwritten with its schedule words W64..W79 (little-endian).
    void update(std::span<uint8_t> data, bool write_back);
    void update(std::span<const uint8_t> data);
    // The five state words after standard padding; the object is unchanged.
    std::array<uint32_t, 5> finish() const;

private:
    std::array<uint32_t, 5> state_;
    std::array<uint8_t, 64> buffer_{};
    uint64_t length_ = 0;  // bytes hashed
};

// One block compression; the block's last 16 schedule words go to `tail`.
void sha1_transform(std::array<uint32_t, 5>& state, const uint8_t* block, std::array<uint32_t, 16>* tail);

}  // namespace vantrel
