// A one-volume set over the fuzz input, for parsers that read an archive
// through a VolumeSet rather than from memory.
#pragma once

#include "core/archive/storage/volume_set.h"
#include "tests/fuzz/scratch_file.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace vantrel::fuzz {

// `name` tells apart sets a target holds at once.
inline std::optional<VolumeSet> scratch_volume_set(std::span<const uint8_t> bytes, const char* name = "archive") {
    const auto path = scratch_dir() / name;
    write_scratch(path, bytes);
    auto set = open_volume_set(VolumeList{Volume{path, 0, bytes.size()}}, ArchiveUse::Read);
    if (!set) return std::nullopt;
    return std::move(set).value();
}

// The set as a resume finds it: the bytes before `released` given back, read as zeros.
inline std::optional<VolumeSet> released_volume_set(std::span<const uint8_t> bytes, uint64_t released) {
    std::vector<uint8_t> copy(bytes.begin(), bytes.end());
    std::fill(copy.begin(), copy.begin() + static_cast<std::ptrdiff_t>(std::min<uint64_t>(released, copy.size())), 0);
    return scratch_volume_set(copy, "released");
}

}  // namespace vantrel::fuzz
