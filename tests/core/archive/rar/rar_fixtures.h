// The ready-made RAR archives of the shared fixtures folder, opened the way
// the engine opens them.
#pragma once

#include "core/archive/rar/rar_volume_set.h"
#include "core/archive/storage/volume_set.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace vantrel::testing {

// The fixtures live beside the project, not in it.
inline std::filesystem::path rar_fixture_dir() {
    return (std::filesystem::path(VANTREL_TEST_SOURCE_DIR) / ".." / "shared" / "fixtures" / "rar").lexically_normal();
}
inline std::filesystem::path rar_fixture(const std::string& name) { return rar_fixture_dir() / name; }

// Every volume of the fixture set that `first` names (its name up to the first
// dot) copied into `folder`.
inline void copy_rar_fixture_set(const std::string& first, const std::filesystem::path& folder) {
    const std::string stem = first.substr(0, first.find('.'));
    for (const auto& item : std::filesystem::directory_iterator(rar_fixture_dir()))
        if (item.path().filename().string().rfind(stem + ".", 0) == 0)
            std::filesystem::copy_file(item.path(), folder / item.path().filename());
}

inline Result<std::shared_ptr<VolumeSet>> rar_set(const std::filesystem::path& first) {
    VolumeSet set = VT_TRY(discover_volumes(first, ArchiveUse::Read));
    return std::make_shared<VolumeSet>(std::move(set));
}

// Our own reading of the headers, without the decoder's cross-check.
inline Result<RarListing> rar_listing(const std::filesystem::path& first,
                                      const std::optional<std::string>& password = std::nullopt) {
    auto set = VT_TRY(rar_set(first));
    uint64_t length = VT_TRY(measure_volume_set(*set));
    return read_rar_listing(*set, length, false, password);
}

}  // namespace vantrel::testing
