// Whole small files in memory: the journal files and the outputs record are
// read whole and replaced whole, so a crash leaves the old or the new content.
#pragma once

#include "core/result.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace vantrel {

// Writes the bytes to "<target>.tmp" (created new; a stale one from a crash is
// removed first), syncs it, renames it over the target and syncs the folder.
// On failure the target is as it was; the .tmp may stay until the next write.
Status write_file_replacing(const std::filesystem::path& target, std::string_view bytes);

// The whole content of a regular file; a link at the path is refused.
Result<std::string> read_whole_file(const std::filesystem::path& path);

// "<path><suffix>", the suffix appended to the whole file name.
std::filesystem::path with_suffix(const std::filesystem::path& path, std::string_view suffix);

// CRC-32 (IEEE, as zlib computes it).
uint32_t crc32_of(std::string_view bytes);

}  // namespace vantrel
