// The folders file "<archive>.vantrel-folders": the folder attributes applied
// at the very end of an extraction, kept beside the journal because the
// archive may be gone by then. Also the link-free walks over destination folders.
#pragma once

#include "core/journal/journal_record.h"
#include "core/result.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vantrel {

struct JournalPaths;

// Seconds and nanoseconds since 1970-01-01 UTC; a time before 1970 has
// negative seconds with the nanoseconds counted forward from them.
struct FolderTime {
    int64_t seconds = 0;
    uint32_t nanoseconds = 0;
    bool operator==(const FolderTime&) const = default;
};

struct Folder {
    std::string path;  // relative to the destination, as the archive names it
    std::optional<uint32_t> mode;
    std::optional<FolderTime> mtime;
    bool operator==(const Folder&) const = default;
};

// The file's compact JSON text; a path that is not valid UTF-8 is kept as bytes.
Result<std::string> serialize_folders(const std::vector<Folder>& folders);

// Reads the file, trusted only whole: any fault gives "{} does not match its journal".
Result<std::vector<Folder>> read_folders_file(const std::filesystem::path& path, uint64_t expected_count,
                                              uint32_t expected_crc);

// When the journal has "folders": the folders file is there and intact.
Status load_folders_checked(const Journal& journal, const JournalPaths& paths);

// root/relative when no part of relative below root is a symbolic link; none
// when some part does not exist; "{} is a link" at the first link.
Result<std::optional<std::filesystem::path>> resolve_without_links(const std::filesystem::path& relative,
                                                                   const std::filesystem::path& root);

// Adds the path, relative to root, of every file and link below folder; links
// are listed, never entered.
Status collect_files_recursive(const std::filesystem::path& root, const std::filesystem::path& folder,
                               std::vector<std::filesystem::path>& out);

}  // namespace vantrel
