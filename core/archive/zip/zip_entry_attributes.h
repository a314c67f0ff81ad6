// What a ZIP entry's central record says about the file it makes: its safe
// path, Unix mode, kind and modification time.
#pragma once

#include "core/archive/zip/zip_archive.h"
#include "core/engine/plan_types.h"
#include "core/result.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>

namespace vantrel {

// A name ending in "/" or "\" stands for a folder.
bool zip_name_is_folder(std::string_view name);

// The Unix mode the external attributes give for a host system (0 DOS,
// 3 Unix), or none; set-user-ID, set-group-ID and sticky bits are cleared.
std::optional<uint32_t> zip_unix_mode(uint8_t host_system, uint32_t external_attributes);

// The first usable time of a central record's time fields as a FILETIME: an
// extended timestamp's modification time, or an NTFS time that is nonzero and
// below 2^63.
std::optional<uint64_t> zip_extra_filetime(std::span<const ZipTimeField> fields);

// A DOS date and time, read in the current time zone with its rules for that
// date, as a FILETIME; none for an impossible date or time.
std::optional<uint64_t> dos_time_to_filetime(uint16_t date, uint16_t time);

// dos_time_to_filetime for many entries: the time zone is asked once per
// date, and again for each time only on a date where its offset changes.
class DosTimeConverter {
public:
    std::optional<uint64_t> filetime(uint16_t date, uint16_t time);

private:
    // The FILETIME of a date's 00:00:00 when the whole day keeps one offset.
    std::optional<uint64_t> day_start(uint16_t date);

    std::unordered_map<uint16_t, std::optional<uint64_t>> days_;
    uint16_t last_date_ = 0;
    std::optional<uint64_t> last_start_;
    bool have_last_ = false;
};

// The relative path entry `i` is written to, or the refusal of its name.
// An empty path is allowed for a folder only.
Result<std::filesystem::path> zip_entry_path(const ZipArchive& archive, size_t i);

}  // namespace vantrel
