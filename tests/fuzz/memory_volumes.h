// For the fuzz targets: a volume set of up to three volumes whose every byte
// is served from memory by a saved tail at 0, cut where a selector byte says.
#pragma once

#include "core/archive/storage/volume_set.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace vantrel::fuzzing {

inline VolumeList cut_into_volumes(uint8_t selector, uint64_t length, const std::string& name_stem) {
    VolumeList volumes;
    int count = 1 + selector % 3;
    uint64_t start = 0;
    for (int i = 0; i < count; ++i) {
        uint64_t size = i + 1 == count ? length - start : std::min<uint64_t>(length - start, (selector >> 2) * 7 + i);
        volumes.push_back(Volume{name_stem + std::to_string(i + 1), start, size});
        start += size;
    }
    return volumes;
}

inline VolumeSet memory_set(VolumeList volumes) {
    VolumeSet set;
    uint64_t length = recorded_length(volumes);
    set.volumes = std::make_shared<const VolumeList>(std::move(volumes));
    set.progress = std::make_shared<ReadProgress>();
    set.committed_len = std::make_shared<std::atomic<uint64_t>>(length);
    return set;
}

}  // namespace vantrel::fuzzing
