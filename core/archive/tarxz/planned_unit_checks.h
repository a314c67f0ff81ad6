// The CRC-32 of each decoded unit (zstd frame, xz block) that carries no
// check of its own, as planning's decode of the stream found it. Every later
// decode of such a unit is compared with it, so a unit whose bytes changed
// after planning fails at its end, before a file of it is named. Also the
// CRC-32 of stretches inside units, where planning recorded them, so that
// the files of a long unit can be named before its own check at its end.
// Kept in memory only: a resumed run plans again from its resume point and
// so records the units it will decode.
#pragma once

#include "core/result.h"

#include <cstdint>
#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <utility>

namespace vantrel {

// The failure of a unit, or a stretch of one, that differs from planning's
// decode; one without a check of its own is marked, since a next run cannot see it.
EngineError unit_differs(bool own_check);

class PlannedUnitChecks {
public:
    // The first decode of unit `number` (over the whole stream) records
    // `crc`; a later one that gives another value fails.
    Status agree(uint64_t number, uint32_t crc);

    // Stretch `stretch` of unit `unit` as planning decoded it, and its CRC-32 there.
    void record_stretch(uint64_t unit, uint64_t stretch, uint32_t crc);
    std::optional<uint32_t> stretch(uint64_t unit, uint64_t stretch) const;

private:
    mutable std::mutex mutex_;  // units are decoded on the pool too
    std::map<uint64_t, uint32_t> crcs_;
    std::map<std::pair<uint64_t, uint64_t>, uint32_t> stretches_;
};

// CRC-32 of `bytes` continued from `crc` (0 to start).
uint32_t unit_crc32(uint32_t crc, const std::byte* bytes, size_t size);

}  // namespace vantrel
