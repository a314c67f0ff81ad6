// The two gates every entry name read from an archive passes before anything
// is written: the name becomes a relative path that cannot leave the
// destination, and each of its components must be a name this system can
// create.
#pragma once

#include "core/error.h"

#include <filesystem>
#include <optional>
#include <string_view>

namespace vantrel {

// The stored name as a relative path, or none when it must be refused.
// "/" and "\" both separate components; empty and "." components are dropped
// (so a leading separator makes no absolute path); "..", a NUL, a drive prefix
// ("C:" alone or "C:x") in any component, or a name with no component left
// refuse the name. Other bytes, invalid UTF-8 included, are kept as they are:
// file names are bytes here.
std::optional<std::filesystem::path> sanitize_entry_path(std::string_view name);

// The refusal of a name that sanitize_entry_path rejects, naming it as stored.
EngineError outside_destination_error(std::string_view name);

// The longest component, in bytes, that extraction can create: it writes
// "<name>.vantrel-part" first, and that must fit the 255-byte name limit.
inline constexpr size_t max_entry_name_bytes = 242;

// Judges one path component: none when it can be created, else the reason.
// Names are judged by the rules of Linux, not of Windows: reserved device
// names, the characters <>:"|?* and trailing dots or spaces are allowed, and
// only the length is limited.
std::optional<std::string_view> check_windows_name(std::string_view component);

}  // namespace vantrel
