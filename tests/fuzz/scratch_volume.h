// A one-volume set over the fuzz input, for parsers that read an archive
// through a VolumeSet rather than from memory.
#pragma once

#include "core/archive/storage/volume_set.h"
#include "tests/fuzz/scratch_file.h"

#include <cstdint>
#include <optional>
#include <span>

namespace vantrel::fuzz {

inline std::optional<VolumeSet> scratch_volume_set(std::span<const uint8_t> bytes) {
    const auto path = scratch_dir() / "archive";
    write_scratch(path, bytes);
    auto set = open_volume_set(VolumeList{Volume{path, 0, bytes.size()}}, false);
    if (!set) return std::nullopt;
    return std::move(set).value();
}

}  // namespace vantrel::fuzz
