// Archive arguments as archive sets, and the small naming helpers the
// console's commands share.
#pragma once

#include "core/journal/journal_paths.h"
#include "core/result.h"

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace vantrel::cli {

// The arguments that name distinct archive sets, as given and in order: a
// second volume of a set already named, or the journal file of an archive
// also named, is dropped. Fails only when an argument cannot be resolved.
Result<std::vector<std::filesystem::path>> distinct_archive_sets(const std::vector<std::filesystem::path>& archives);

// "zip", "7z", "tar", "tar.gz", "tar.xz", "tar.zst", "tar.bz2" or "rar" when
// both the file name and the content say so; none otherwise.
std::optional<std::string_view> archive_kind_from_name(const std::filesystem::path& path);

// Whether the archive's journal file is there; any failure counts as no.
bool journal_exists(const JournalPaths& paths);

// Where --replace moves the destination's existing files aside.
std::filesystem::path replaced_folder_path(const std::filesystem::path& destination);

}  // namespace vantrel::cli
