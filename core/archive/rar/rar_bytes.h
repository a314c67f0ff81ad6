// Reading the fields of a RAR header held in memory: little-endian integers
// and the RAR 5 variable-length integer (vint).
#pragma once

#include "core/result.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

namespace vantrel {

// A vint at `at` with at most 10 bytes: the value and the offset after it,
// or none when the bytes end first (`oversized` set when a tenth byte asks
// for more).
struct VintRead {
    uint64_t value = 0;
    size_t next = 0;
};
std::optional<VintRead> peek_vint(std::span<const uint8_t> bytes, size_t at, bool* oversized = nullptr);

class RarCursor {
public:
    explicit RarCursor(std::span<const uint8_t> bytes, size_t at = 0) : bytes_(bytes), at_(at) {}

    Result<uint64_t> vint();
    Result<uint8_t> u8();
    Result<uint16_t> u16();
    Result<uint32_t> u32();
    Result<std::span<const uint8_t>> take(size_t n);

    size_t position() const { return at_; }
    size_t left() const { return at_ <= bytes_.size() ? bytes_.size() - at_ : 0; }

private:
    std::span<const uint8_t> bytes_;
    size_t at_;
};

uint16_t load_u16(const uint8_t* p);
uint32_t load_u32(const uint8_t* p);

EngineError header_cut_short();

// Walks the records of a RAR 5 extra area (size vint, type vint, data) in
// order; `visit` answers whether to go on.
using ExtraRecordVisitor = std::function<Result<bool>(uint64_t type, std::span<const uint8_t> data)>;
Status walk_extra_records(std::span<const uint8_t> area, const ExtraRecordVisitor& visit);

}  // namespace vantrel
