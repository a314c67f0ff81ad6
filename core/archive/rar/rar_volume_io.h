// One volume of a RAR set as the header parser reads it, and the bounded
// read of a byte range inside it.
#pragma once

#include "core/archive/storage/volume_reader.h"
#include "core/result.h"

#include <cstdint>
#include <vector>

namespace vantrel {

struct RarVolume {
    VolumeReader* reader = nullptr;
    uint64_t index = 0;     // k, in the set
    uint64_t start = 0;     // S, in the joined stream
    uint64_t size = 0;      // Z, as the set records it
    uint64_t readable = 0;  // R, what is still on disk
};

// N bytes at offset O of the volume; refuses to read beyond R.
Result<std::vector<uint8_t>> read_volume_range(const RarVolume& volume, uint64_t offset, uint64_t length);

}  // namespace vantrel
