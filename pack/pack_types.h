// What archive creation and its writers share: the formats, the options of
// one creation, the walked entries and the summary of a finished archive.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

enum class PackFormat : uint8_t { Zip = 0, SevenZ = 1, TarGz = 2, TarZst = 3 };

// The format's file extension, which is also its name in messages.
std::string_view pack_extension(PackFormat format);

inline constexpr uint32_t max_pack_level = 9;

struct PackOptions {
    const std::atomic<bool>& stop;
    std::optional<std::string> password;  // absent or empty: none
    uint32_t level = 6;                   // above 9 acts as 9
    PackFormat format = PackFormat::Zip;

    bool has_password() const { return password && !password->empty(); }
    uint32_t effective_level() const { return level > max_pack_level ? max_pack_level : level; }
};

// (bytes done, bytes total); runs on the creating thread inside each read.
using PackProgressCallback = std::function<void(uint64_t done, uint64_t total)>;

struct PackEntry {
    std::filesystem::path source;  // exact path bytes
    std::string name;              // the names' bytes (UTF-8 or not), "/" between levels
    uint64_t size = 0;             // as the walk found it; 0 for a folder
    bool is_dir = false;
};

struct PackSummary {
    uint64_t files = 0;
    uint64_t folders = 0;
    uint64_t total_bytes = 0;
    uint64_t archive_size = 0;
    // The archive made: the destination asked for, or the next free
    // "{} ({}).{}" name when another process took that name first.
    std::filesystem::path archive_path;
    // Files whose size or modification time changed while they were read: the
    // archive holds them as they were read, possibly a mix of old and new.
    std::vector<std::filesystem::path> changed_files = {};
};

}  // namespace vantrel
