// Turns a ZIP reader's entry table into plan parts, one entry per part.
#pragma once

#include "core/archive/format.h"
#include "core/archive/storage/volume_set.h"
#include "core/archive/zip/zip_archive.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel {

// `format` is "zip" or "split-zip"; `tail_start` is where the saved index
// region begins.
Result<OpenedArchive> plan_zip_entries(std::string_view format, std::shared_ptr<const VolumeSet> volumes,
                                       ZipArchive archive, uint64_t tail_start,
                                       const std::optional<std::string>& password);

}  // namespace vantrel
