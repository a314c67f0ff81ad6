// SFV checksum lists: where one is looked for beside an archive, how its
// lines are read, and which listed names belong to a volume set.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

// One usable line of a list: the file-name part of the listed path and its CRC-32.
struct SfvEntry {
    std::string name;
    uint32_t crc = 0;
};

// The list paths tried for an archive whose first volume is `first_volume`,
// in the order they are tried; all lie in that volume's folder. Duplicates
// (game.part01.rar gives game.part01.sfv twice) are listed once.
std::vector<std::filesystem::path> sfv_candidates(const std::filesystem::path& first_volume);

// Every usable line of a list's bytes, in file order. Lines that are empty,
// comments (";"), or without a valid checksum are passed over.
std::vector<SfvEntry> parse_sfv(std::string_view bytes);

// A listed name against a file name: ASCII letters compare case-insensitively,
// everything else byte for byte.
bool sfv_name_equals(std::string_view a, std::string_view b);

// Whether a listed name is a volume of the set whose first volume is named
// `first_name` (a numbered, new-style or old-style RAR set; otherwise only
// the exact name counts).
bool names_volume_of_set(std::string_view first_name, std::string_view listed_name);

}  // namespace vantrel
