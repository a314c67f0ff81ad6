// A disk folder read into the rows the folder listing shows: dot names are
// left out, links are followed for the metadata (a broken one is shown from
// its own), folders come first, then names in lower case, ties in the order
// read.
#pragma once

#include "core/result.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::gui::main_window {

struct FolderRow {
    std::filesystem::path path;  // as the system gave it
    std::string name;            // as shown_text shows it
    std::string extension;       // upper case; empty for folders
    std::string size;            // empty for folders
    std::string modified;        // empty before 1970
    bool is_archive = false;
    bool is_folder = false;
    bool selected = false;

    bool operator==(const FolderRow&) const = default;
};

// One of the extensions the program opens (ASCII case ignored); only the part
// after the last "." counts, so "data.tar.gz" is an archive by "gz".
bool is_archive_extension(std::string_view extension);

Result<std::vector<FolderRow>> list_disk_folder(const std::filesystem::path& folder);

// Folders first, then the names under the full Unicode lower-case mapping,
// compared as UTF-8 bytes; equal keys keep their order.
void sort_folder_rows(std::vector<FolderRow>& rows);

// The folder's own last-write time in nanoseconds, for noticing a change;
// none when its metadata cannot be read.
std::optional<int64_t> folder_modified(const std::filesystem::path& folder);

}  // namespace vantrel::gui::main_window
