// The windowed program's settings record. Field order is the key order of
// settings.json; the defaults are the record a missing or unusable file gives.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace vantrel::gui {

enum class Appearance { System, Light, Dark };
enum class AfterExtracting { Nothing, OpenFolder };
enum class DestinationMode { NextToArchive, Folder };
enum class ExistingFiles { Ask, Replace, Skip };

inline constexpr std::uint64_t default_keep_free = 2000000000;

struct Settings {
    std::uint64_t keep_free = default_keep_free;  // bytes left free on the destination drive
    bool verify_first = false;
    bool keep_archive = false;
    bool close_when_done = true;
    std::optional<std::string> language;  // UI language code as stored; see ui_language_for_setting
    Appearance appearance = Appearance::System;
    AfterExtracting after_extracting = AfterExtracting::Nothing;
    DestinationMode destination = DestinationMode::NextToArchive;
    std::optional<std::filesystem::path> destination_folder;
    ExistingFiles existing_files = ExistingFiles::Ask;

    bool operator==(const Settings&) const = default;
};

}  // namespace vantrel::gui
