// settings.json: where it lives, the lenient reader and the exact writer.
// Reading never fails: a field of the wrong kind takes its default, and a file
// that is not well-formed (or names a known key twice) gives every default.
#pragma once

#include "core/result.h"
#include "gui/settings/settings.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel::gui {

// $XDG_CONFIG_HOME/Vantrel/settings.json, else ~/.config/Vantrel/settings.json;
// empty or relative values are ignored. None when neither gives a folder:
// then nothing is ever saved.
std::optional<std::filesystem::path> settings_path();

// The record the file's bytes describe.
Settings parse_settings(std::string_view bytes);

// Far more than any real settings file; a larger one is not read at all.
inline constexpr std::uint64_t settings_read_limit = 1 << 20;

// The file at the path, or the defaults when it cannot be read or used: also
// when it is larger than the limit, or is not a regular file (a FIFO would
// block every start).
Settings load_settings(const std::filesystem::path& path);

// The file's exact text: two-space indented, no line break after "}", the
// absent optional fields left out. Fails when destination_folder is not UTF-8.
Result<std::string> settings_json(const Settings& settings);

// Writes through a temporary sibling private to this process, flushed before
// it is moved over the target; a link at the path is written through (the
// temporary and the move are in the link target's folder, the link stays); a move refused for access is retried every
// 20 ms, eleven attempts in all. Error contexts: "creating <folder>",
// "writing <temporary>", "replacing <target>".
Status save_settings(const Settings& settings, const std::filesystem::path& path);

// The temporary sibling save_settings writes: "settings.json.tmp.<pid>".
std::filesystem::path settings_temporary_path(const std::filesystem::path& path);

}  // namespace vantrel::gui
