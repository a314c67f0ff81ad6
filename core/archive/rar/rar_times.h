// The modification times RAR headers store: a RAR 4 header's DOS time with
// its extended time area, and a RAR 5 file time record.
#pragma once

#include "core/engine/plan_types.h"
#include "core/result.h"

#include <cstdint>
#include <optional>
#include <span>

namespace vantrel {

// A RAR 4 file header's DOS date and time (local time, date in the high
// half), refined by the modification time of its extended time area when
// `ext_time` holds the area (it runs to the header's end). None for an
// impossible date; an area too short for its modification time is refused.
Result<std::optional<FileTime>> rar4_modified(uint32_t dos_date_time,
                                              std::optional<std::span<const uint8_t>> ext_time);

// The modification time of a RAR 5 file time record's data, none when it
// stores none; a record too short for the fields its flags announce is refused.
Result<std::optional<FileTime>> rar5_record_modified(std::span<const uint8_t> record);

}  // namespace vantrel
