// The outputs record: which destination this computer chose for an archive,
// one small JSON file per archive path under $XDG_STATE_HOME/Vantrel/outputs.
// A journal's destination is trusted without asking again only when this
// record agrees.
#pragma once

#include "core/result.h"

#include <filesystem>
#include <optional>
#include <string>

namespace vantrel {

struct Record {
    std::filesystem::path archive;  // the first volume's absolute path
    std::filesystem::path output;   // the destination folder
    bool operator==(const Record&) const = default;
};

struct LoadedRecord {
    std::filesystem::path file;
    Record record;
};

// The record file of an archive path: the CRC-32 of the path's bytes as 8
// lower-case hex digits plus ".json". None without a usable state folder.
std::optional<std::filesystem::path> output_record_path(const std::filesystem::path& archive);

// The record of exactly this archive path; an unreadable, malformed or foreign
// record counts as none.
std::optional<LoadedRecord> load_output_record(const std::filesystem::path& archive);

// Deletes the archive's own record; never fails, leaves a foreign one alone.
void remove_output_record(const std::filesystem::path& archive);

Result<std::string> serialize_output_record(const Record& record);

// Writes the record, creating its folders. Callers treat it as best effort.
Status write_output_record(const Record& record);

}  // namespace vantrel
