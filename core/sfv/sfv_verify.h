// Checks a volume set against the SFV list beside its first volume before
// anything is modified: every volume listed, no listed volume missing, every
// CRC-32 right. Without a list nothing is checked.
#pragma once

#include "core/archive/storage/volume_set.h"
#include "core/result.h"

#include <filesystem>
#include <functional>
#include <optional>

namespace vantrel {

// Asked before every read; true stops the check.
using SfvCancelTest = std::function<bool()>;

// None when no list belongs to the set, or when the set was verified before;
// otherwise the path of the list that was checked, and the set is marked
// verified. The set's progress record counts the bytes read.
Result<std::optional<std::filesystem::path>> verify_sfv(VolumeSet& set, const SfvCancelTest& cancelled);

}  // namespace vantrel
