#include "core/archive/tarxz/planned_unit_checks.h"

#include <zlib.h>

#include <algorithm>
#include <limits>

namespace vantrel {

Status PlannedUnitChecks::agree(uint64_t number, uint32_t crc) {
    std::lock_guard lock(mutex_);
    auto [at, recorded] = crcs_.try_emplace(number, crc);
    if (!recorded && at->second != crc)
        return error_msg_static(unit_differs_text);
    return ok_status();
}

uint32_t unit_crc32(uint32_t crc, const std::byte* bytes, size_t size) {
    uLong value = crc;
    while (size > 0) {
        const auto piece = static_cast<uInt>(std::min<size_t>(size, std::numeric_limits<uInt>::max()));
        value = crc32(value, reinterpret_cast<const Bytef*>(bytes), piece);
        bytes += piece;
        size -= piece;
    }
    return static_cast<uint32_t>(value);
}

}  // namespace vantrel
