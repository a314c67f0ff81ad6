// The reader for formats the engine has no reader for (ISO, CPIO, AR, XAR,
// CAB, LHA, WARC, single .gz/.xz/... files through libarchive's raw format).
// It always keeps the archive: it probes, lists, tests and extracts whole
// archives into a folder. Nothing is shared between calls.
#pragma once

#include "core/engine/replaced_files.h"
#include "core/result.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vantrel::otherformats {

struct LibarchiveEntry {
    std::optional<int64_t> modified;  // seconds since the Unix epoch, when the archive records it
    std::string path;                 // safe, relative, "/"-separated
    uint64_t size = 0;                // 0 for folders
    bool is_folder = false;
    bool operator==(const LibarchiveEntry&) const = default;
};

struct LibarchiveOptions {
    const std::atomic<uint8_t>* stop = nullptr;  // not 0: stop at the next check
    std::optional<std::string> password;
    bool overwrite = false;  // replace files that already exist in the destination
    // The user's answer for existing files (paths relative to the destination);
    // present, it decides instead of `overwrite`.
    std::optional<ReplacedFiles> decision;
};

struct LibarchiveSummary {
    uint64_t files = 0;
    uint64_t folders = 0;
    uint64_t skipped = 0;  // unsafe or working names, links, devices
    uint64_t kept = 0;     // existing files left as they were
    uint64_t bytes = 0;
    bool operator==(const LibarchiveSummary&) const = default;
};

// Bytes of the archive file consumed so far, and its size.
using LibarchiveProgress = std::function<void(uint64_t done, uint64_t total)>;

// The reader's own failures that callers act on; every other one is Other.
enum class LibarchiveFault { Other, WrongPassword, PasswordNeeded, Stopped };
LibarchiveFault libarchive_fault(const EngineError& error);

bool probe_with_libarchive(const std::filesystem::path& path);

// A set stop flag ends the listing before the next entry (Stopped).
Result<std::vector<LibarchiveEntry>> list_with_libarchive(const std::filesystem::path& path,
                                                          const std::optional<std::string>& password,
                                                          const std::atomic<uint8_t>* stop = nullptr);

// The number of files whose data was read to the end.
Result<uint64_t> test_with_libarchive(const std::filesystem::path& path, const std::optional<std::string>& password,
                                      const std::atomic<uint8_t>* stop, const LibarchiveProgress& progress);

Result<LibarchiveSummary> extract_with_libarchive(const std::filesystem::path& path,
                                                  const std::filesystem::path& destination,
                                                  const LibarchiveOptions& options,
                                                  const LibarchiveProgress& progress);

// Bytes available to this user on the file system of the nearest existing
// ancestor of `path`; 0 when there is none or the query fails.
uint64_t free_space_near(const std::filesystem::path& path);

// libarchive's error text as the reader's error: a password fault or the text itself.
EngineError libarchive_error_from_text(std::string text);

// An encryption the format's reader cannot decrypt: asking for passwords would never end.
EngineError unsupported_encryption_error();

// The name of the single entry the raw format yields: the file name without its last extension.
std::string archive_stem(const std::filesystem::path& path);

// The folder beside the archive that a whole extraction goes to, named as the
// engine names its formats' folders: "disc.iso" gives "disc".
std::filesystem::path output_folder_beside(const std::filesystem::path& archive);

// Every entry's path starts with the same first name, so the archive brings
// its own top folder (or one file); false for an empty listing.
bool single_top_level_name(const std::vector<LibarchiveEntry>& entries);

}  // namespace vantrel::otherformats
