// The 7z planner: reads the header, refuses what cannot be decoded and every
// layout in-place extraction could not survive, and makes the parts.
#pragma once

#include "core/archive/format.h"
#include "core/archive/storage/volume_reader.h"
#include "core/archive/storage/volume_set.h"
#include "core/result.h"

#include <memory>
#include <optional>
#include <string>

namespace vantrel {

// On a resume (`saved_tail` given) the header is read through the tail and
// the layout checks, which need bytes that may be released, are skipped.
Result<OpenedArchive> plan_7z(std::shared_ptr<const VolumeSet> volumes, std::shared_ptr<const SavedTail> saved_tail,
                              const std::optional<std::string>& password);

}  // namespace vantrel
