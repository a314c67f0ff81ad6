// The ZIP planners of the classifier: a single ZIP file ("zip") and a split
// set .z01, .z02, ... .zip ("split-zip"). Both refuse layouts that in-place
// extraction cannot survive before anything is modified, and on a resume read
// the index from the saved tail instead of the archive's (released) end.
#pragma once

#include "core/archive/format.h"
#include "core/archive/storage/volume_reader.h"
#include "core/archive/storage/volume_set.h"
#include "core/archive/zip/cp437.h"
#include "core/archive/zip/split_zip_index.h"
#include "core/result.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vantrel {

// `names`: how entry names are read (a resume passes its journal's rule).
Result<OpenedArchive> plan_zip(std::shared_ptr<const VolumeSet> volumes, std::shared_ptr<const SavedTail> saved_tail,
                               const std::optional<std::string>& password, ZipNameRule names = ZipNameRule::HostBytes);

Result<OpenedArchive> plan_split_zip(std::shared_ptr<const VolumeSet> volumes,
                                     std::shared_ptr<const SavedTail> saved_tail,
                                     const std::optional<std::string>& password,
                                     ZipNameRule names = ZipNameRule::HostBytes);

// The 56 bytes at `position`, or none when they cannot be read.
std::optional<std::vector<std::byte>> read_zip64_record_at(VolumeReader& reader, uint64_t position);

// A split set's central directory rewritten as that of one joined file: each
// record points at its local header's absolute position on part 0, with a
// fresh ZIP64 block for the values that need one. Refusals name the reason of
// the damaged split-index error.
Result<std::vector<std::byte>> rebuild_split_central_directory(const SplitZipIndex& index);

}  // namespace vantrel
