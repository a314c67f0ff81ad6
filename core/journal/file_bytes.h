// The journal files and the outputs record are replaced whole, so a crash
// leaves the old or the new content; the small ones are also read whole.
#pragma once

#include "core/result.h"
#include "platform/file.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace vantrel {

// Writes the bytes to "<target>.tmp" (created new; a stale one from a crash is
// removed first), syncs it, renames it over the target and syncs the folder.
// On failure the target is as it was; the .tmp may stay until the next write.
Status write_file_replacing(const std::filesystem::path& target, std::string_view bytes);

// Fills a new file's content; `writing` is the context for its write errors.
using FileWriting = std::function<Status(platform::File& file, const std::string& writing)>;
// The same, with the content written by `write`, for one too large to hold.
Status write_file_replacing_by(const std::filesystem::path& target, const FileWriting& write);

// The same through another aside name, the target replaced only with
// `replace`: without it a file that appeared at the target meanwhile stays,
// and the write fails ("creating {}", already exists).
Status write_file_aside(const std::filesystem::path& target, const std::filesystem::path& aside, bool replace,
                        std::string_view bytes);

// The whole content of a regular file; a link at the path is refused.
Result<std::string> read_whole_file(const std::filesystem::path& path);

// "<path><suffix>", the suffix appended to the whole file name.
std::filesystem::path with_suffix(const std::filesystem::path& path, std::string_view suffix);

// CRC-32 (IEEE, as zlib computes it), going on from `start`, the CRC-32 of
// the bytes before.
uint32_t crc32_of(std::string_view bytes, uint32_t start = 0);

}  // namespace vantrel
