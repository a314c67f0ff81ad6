// The records of the RAR header parser: one file header of one volume, one
// file of the archive after split pieces are joined, and the state a whole
// volume set is parsed with.
#pragma once

#include "core/archive/crypto/secret_bytes.h"
#include "core/engine/plan_types.h"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vantrel {

// A RAR 5 password check value, proved by one key derivation.
struct RarPasswordCheck {
    std::array<uint8_t, 16> salt{};
    std::array<uint8_t, 8> check_value{};
    uint8_t kdf_lg2 = 0;
    bool operator==(const RarPasswordCheck&) const = default;
    auto operator<=>(const RarPasswordCheck&) const = default;
};

// What a file header says of its file, kept as it is when the headers of
// a file split across volumes are joined.
struct RarFileInfo {
    std::string name;  // UTF-8; RAR 5 separates with '/', RAR 4 with '\'
    bool has_crc = false;
    uint32_t file_crc = 0;
    std::optional<uint32_t> unix_mode;
    uint64_t header_offset = 0;  // joined stream; of the salt or IV when encrypted
    uint64_t unpacked_size = 0;
    uint64_t dictionary = 0;
    std::optional<FileTime> modified;
    std::optional<RarPasswordCheck> password_check;
    bool backslash_is_literal = false;
    bool is_dir = false;
    bool encrypted = false;
    bool link = false;
    bool solid = false;
    bool stored = false;
    bool version_ok = false;
    uint8_t algorithm = 0;  // RAR 5 compression version (0 for RAR 4 and folders)
};

// One file header of one volume.
struct RarFileHeader : RarFileInfo {
    uint64_t volume = 0;
    uint64_t data_offset = 0;
    uint64_t packed_size = 0;
    bool split_before = false;
    bool split_after = false;
};

struct RarPiece {
    uint64_t offset = 0;
    uint64_t length = 0;
    bool operator==(const RarPiece&) const = default;
};

// One file of the archive: its headers joined, its data in one piece per volume.
struct RarEntry : RarFileInfo {
    std::vector<RarPiece> pieces;
    uint64_t first_volume = 0;
    uint64_t last_volume = 0;
};

enum class HeaderEncryption : uint8_t { Unknown, No, Yes };

struct Rar3Key {
    SecretBytes key{16};
    std::array<uint8_t, 16> iv{};
};

struct RarParseState {
    std::vector<RarFileHeader> headers;
    std::map<std::pair<std::array<uint8_t, 16>, uint8_t>, SecretBytes> rar5_keys;
    std::map<std::array<uint8_t, 8>, Rar3Key> rar3_keys;
    bool solid = false;
    bool more_volumes = false;
    bool rar4 = false;
    bool password_proven = false;
    HeaderEncryption first_volume_encrypts_headers = HeaderEncryption::Unknown;
};

}  // namespace vantrel
