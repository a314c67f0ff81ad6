// Names of the volumes of split archives: RAR (new .partN.rar and old
// .rar/.r00 styles), split ZIP (.z01 ... .zip) and numbered (.001) sets.
//
// The parsers look at the file name only. The generators (`rar_volume_name`,
// `numbered_volume_name`, `join_volume_suffix`) are pure. Every other function
// that names a sibling volume returns the file actually present in the folder:
// the exact name when it exists, else the unique ASCII-case-insensitive match
// (so Disk.Z01 finds disk.zip), else the generated name.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

namespace vantrel {

enum class RarScheme { NewStyle, OldStyle };

struct RarName {
    RarScheme scheme = RarScheme::OldStyle;
    unsigned digits = 0;  // digits of N in stem.partN.rar (new style only)
    std::filesystem::path stem;
    uint64_t index = 0;  // 0-based volume number
    bool upper_case = false;
};

enum class SplitZipKind { LastPart, NumberedPart };

struct SplitZipName {
    SplitZipKind kind = SplitZipKind::LastPart;
    uint64_t index = 0;  // NN - 1 of stem.zNN; 0 for the last part
    std::filesystem::path stem;
    bool upper_case = false;
};

struct NumberedName {
    std::filesystem::path stem;
    unsigned width = 0;
    uint64_t number = 0;
};

std::optional<RarName> parse_rar_volume_name(const std::filesystem::path& path);
// As above, but a lone stem.rar (no stem.r00 beside it) is a single file.
std::optional<RarName> parse_rar_set_name(const std::filesystem::path& path);
std::optional<std::filesystem::path> rar_volume_name(const RarName& name, uint64_t index);
bool rar_volume_exists(const RarName& name, uint64_t index);

std::optional<SplitZipName> parse_split_zip_name(const std::filesystem::path& path);
// As above, but stem.zip counts only when stem.z01 (or its journal) is beside it.
std::optional<SplitZipName> parse_split_zip_set_name(const std::filesystem::path& path);

std::optional<NumberedName> parse_numbered_name(const std::filesystem::path& path);
std::filesystem::path numbered_volume_name(const std::filesystem::path& stem, unsigned width,
                                           uint64_t number);

std::filesystem::path join_volume_suffix(const std::filesystem::path& stem, std::string_view suffix,
                                         bool upper_case);

// Volume `index` of the RAR or numbered set that `path` belongs to.
std::optional<std::filesystem::path> volume_name_at(const std::filesystem::path& path, uint64_t index);
// Volume `index` of `count`, split ZIP sets (named from their .z01) included.
std::optional<std::filesystem::path> volume_name_in_set(const std::filesystem::path& first,
                                                        uint64_t index, uint64_t count);
// The set's first volume; the path itself when it belongs to no set.
std::filesystem::path first_volume_name(const std::filesystem::path& path);

bool is_split_zip_first_part(const std::filesystem::path& path);
std::optional<std::filesystem::path> split_zip_last_part(const std::filesystem::path& path);
std::optional<std::filesystem::path> split_zip_part_name(const std::filesystem::path& path,
                                                         uint64_t part_index);

// The file that stands for `wanted` in its folder: `wanted` itself when it
// exists (links followed), else the unique ASCII-case-insensitive match, else none.
std::optional<std::filesystem::path> find_sibling(const std::filesystem::path& wanted);

}  // namespace vantrel
