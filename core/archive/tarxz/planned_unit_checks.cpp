#include "core/archive/tarxz/planned_unit_checks.h"

#include <libdeflate.h>


namespace vantrel {

Status PlannedUnitChecks::agree(uint64_t number, uint32_t crc) {
    std::lock_guard lock(mutex_);
    auto [at, recorded] = crcs_.try_emplace(number, crc);
    if (!recorded && at->second != crc)
        return error_msg_static(unit_differs_text);
    return ok_status();
}

void PlannedUnitChecks::record_stretch(uint64_t unit, uint64_t stretch, uint32_t crc) {
    std::lock_guard lock(mutex_);
    stretches_[{unit, stretch}] = crc;
}

std::optional<uint32_t> PlannedUnitChecks::stretch(uint64_t unit, uint64_t stretch) const {
    std::lock_guard lock(mutex_);
    auto found = stretches_.find({unit, stretch});
    if (found == stretches_.end()) return std::nullopt;
    return found->second;
}

uint32_t unit_crc32(uint32_t crc, const std::byte* bytes, size_t size) { return libdeflate_crc32(crc, bytes, size); }

}  // namespace vantrel
