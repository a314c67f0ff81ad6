// Every change to an archive's volume files: releasing ranges, cutting the set,
// deleting it, and writing bytes back. Each refuses while the set keeps the
// archive. The caller orders these after its journal commit; nothing here
// releases more than it is asked.
#pragma once

#include "core/archive/storage/volume_set.h"
#include "core/result.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace vantrel {

// Releases [start, end) of the joined stream in whole units; false when the
// file system cannot (later volumes untouched).
Result<bool> release_archive_range(VolumeSet& set, uint64_t start, uint64_t end);
// Cuts the set at `length`: trailing volumes deleted, the one holding the cut shortened. Not flushed.
Status truncate_volume_set(VolumeSet& set, uint64_t length);
// The same cut visiting every volume, flushing what it shortens (undoing a restore).
Status truncate_volume_set_synced(VolumeSet& set, uint64_t length);
// Deletes every volume (the set's handle is closed first).
Status delete_volume_set(VolumeSet&& set);
// Writes bytes at `offset` of the joined stream (at most at its current end), each volume flushed.
Status write_volume_range(VolumeSet& set, uint64_t offset, std::span<const std::byte> bytes);

}  // namespace vantrel
