// Planning a RAR archive: the headers of every present volume, files split
// across volumes joined, what in-place extraction cannot handle refused,
// the reading cross-checked with the decoder, and the parts built.
#pragma once

#include "core/archive/format.h"
#include "core/archive/rar/rar_types.h"
#include "core/archive/storage/volume_set.h"
#include "core/result.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vantrel {

Result<OpenedArchive> list_rar_volumes(std::shared_ptr<VolumeSet> volumes, bool resuming,
                                       const std::optional<std::string>& password);

// The headers of every taken volume, joined into files (no refusals of
// links, versions or dictionaries yet). Also tells whether the set is solid
// and in the RAR 4 format.
struct RarListing {
    std::vector<RarEntry> entries;
    bool solid = false;
    bool rar4 = false;
};
Result<RarListing> read_rar_listing(const VolumeSet& volumes, uint64_t length, bool resuming,
                                    const std::optional<std::string>& password);

Result<PlanEntry> rar_entry_to_plan(const RarEntry& entry);

}  // namespace vantrel
