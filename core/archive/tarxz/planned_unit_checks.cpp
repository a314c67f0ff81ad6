#include "core/archive/tarxz/planned_unit_checks.h"

#include <libdeflate.h>

#include <string_view>

namespace vantrel {

namespace {

// Without a check of its own, only this run, which planned the unit, can see the change.
constexpr std::string_view unit_differs_text = "its decoded bytes differ from those planning decoded there";
// Planning checked those bytes, so a next run's planning meets the change too.
constexpr std::string_view checked_unit_differs_text =
    "its decoded bytes differ from those planning decoded and checked there";

}  // namespace

EngineError unit_differs(bool own_check) {
    if (own_check) return error_msg_static(checked_unit_differs_text);
    return error_msg_static(unit_differs_text).mark(ErrorMark::UncheckedUnit);
}

Status PlannedUnitChecks::agree(uint64_t number, uint32_t crc) {
    std::lock_guard lock(mutex_);
    auto [at, recorded] = crcs_.try_emplace(number, crc);
    if (!recorded && at->second != crc)
        return unit_differs(false);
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
