// What the Add window derives from the chosen paths before any job: the
// absolute sources, the save folder, the default archive name, the summary
// line, and the format and level the form's indices stand for.
#pragma once

#include "pack/pack_types.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vantrel::gui {

// Absolute and normalised against the current folder, with no trailing "/";
// an empty path stays empty.
std::vector<std::filesystem::path> absolute_sources(const std::vector<std::filesystem::path>& paths);

// The first source's parent folder; empty without sources or for "/".
std::filesystem::path default_save_folder(const std::vector<std::filesystem::path>& sources);

// One source: a folder's whole name ("webshop-2.4"), a file's name without its
// last extension (".profile" stays whole); otherwise the first source's folder
// name; "archive" when that is empty.
std::string default_archive_name(const std::vector<std::filesystem::path>& sources);

// "report.pdf", or "report.pdf (+2)" for three sources.
std::string source_summary(const std::vector<std::filesystem::path>& sources);

// The form's indices, clamped to 0..3: ZIP, 7z, tar.gz, tar.zst and the levels
// of Store, Fast, Normal and Best.
PackFormat pack_format_of(int format_index);
uint32_t pack_level_of(int compression_index);

}  // namespace vantrel::gui
