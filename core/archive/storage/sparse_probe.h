// Whether the archive's file system frees space when a range inside a file is
// released, found by writing, releasing and measuring a probe file beside the archive.
#pragma once

#include "core/archive/storage/volume_set.h"

#include <cstdint>
#include <filesystem>

namespace vantrel {

inline constexpr uint64_t kSparseProbeSize = 1048576;

struct SparseProbe {
    bool releases = false;
    uint64_t probe_size = kSparseProbeSize;
    uint64_t unit_size = 0;  // release unit when `releases`, else 0
};

// Never fails: every error only makes `releases` false.
SparseProbe probe_sparse_release(const std::filesystem::path& first_volume);
SparseProbe probe_sparse_release(const VolumeSet& set);

}  // namespace vantrel
