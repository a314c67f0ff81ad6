// Writing tar header records: GNU headers with octal (or, when too large,
// base-256) numbers and their checksum, GNU long-name records, and pax
// extended headers. Shared by archive creation and the tar restore.
#pragma once

#include "core/archive/tar/tar_header.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace vantrel {

using TarRecord = std::array<std::byte, tar_record_size>;

inline constexpr size_t tar_name_field_size = 100;

struct TarHeaderFields {
    char typeflag = '0';
    std::string_view name = {};  // cut to the name field; a longer one needs a long-name record first
    std::string_view link_name = {};  // cut likewise
    uint64_t size = 0;
    uint32_t mode = 0644;
    int64_t mtime = 0;  // seconds since 1970; earlier times are stored as 0
};

TarRecord tar_gnu_header(const TarHeaderFields& fields);

// Whether `name` needs a GNU long-name record before its header.
inline bool tar_name_needs_long_record(std::string_view name) { return name.size() >= tar_name_field_size; }

// GNU tar's record for a name that does not fit its field: a header of type
// 'L' (name) or 'K' (link name) whose data is the name and a NUL, padded.
void append_tar_long_text(std::vector<std::byte>& out, char typeflag, std::string_view text);

// A pax extended header (type 'x', ustar) holding one "path" record.
void append_tar_pax_path(std::vector<std::byte>& out, std::string_view path);

// The pax record "<length> <key>=<value>\n", its length counting itself.
std::string tar_pax_record(std::string_view key, std::string_view value);

}  // namespace vantrel
