// The CRC-32 of each decoded unit (zstd frame, xz block) that carries no
// check of its own, as planning's decode of the stream found it. Every later
// decode of such a unit is compared with it, so a unit whose bytes changed
// after planning fails at its end, before a file of it is named. Kept in
// memory only: a resumed run plans again from its resume point and so
// records the units it will decode.
#pragma once

#include "core/result.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <cstddef>
#include <string_view>

namespace vantrel {

// The failure of a unit that differs from planning's decode of it: the unit
// has no check of its own, so only this run, which planned it, can see that.
inline constexpr std::string_view unit_differs_text = "its decoded bytes differ from those planning decoded there";

class PlannedUnitChecks {
public:
    // The first decode of unit `number` (over the whole stream) records
    // `crc`; a later one that gives another value fails.
    Status agree(uint64_t number, uint32_t crc);

private:
    std::mutex mutex_;  // units are decoded on the pool too
    std::map<uint64_t, uint32_t> crcs_;
};

// CRC-32 of `bytes` continued from `crc` (0 to start).
uint32_t unit_crc32(uint32_t crc, const std::byte* bytes, size_t size);

}  // namespace vantrel
