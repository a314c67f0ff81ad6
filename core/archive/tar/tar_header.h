// Reading one tar entry from its header records: ustar and GNU headers, GNU
// long-name and long-link records, pax extended headers, header checksums.
// Works on byte buffers only; the walk and the planners gather the records.
#pragma once

#include "core/result.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vantrel {

inline constexpr size_t tar_record_size = 512;

// Seconds since 1970 and the nanoseconds after them (0 to 999999999).
struct TarTime {
    int64_t seconds = 0;
    uint32_t nanoseconds = 0;
    bool operator==(const TarTime&) const = default;
};

// The fields of one entry, with its extension records applied.
struct TarEntryFields {
    char typeflag = '0';
    std::string path;       // raw bytes of the entry's name
    std::string link_name;  // raw bytes of the link name
    uint64_t size = 0;      // data length after the header record
    std::optional<uint32_t> mode;
    std::optional<TarTime> mtime;  // the pax value over the header's whole seconds
    bool sparse = false;                     // a GNU sparse file described by pax records
    std::optional<std::string> sparse_name;  // its real name, when recorded
};

bool tar_record_is_zero(std::span<const std::byte> record);
char tar_typeflag(std::span<const std::byte> record);
// True for the records that describe the entry after them: 'L', 'K' and 'x'.
bool is_tar_extension_flag(char typeflag);
// The record's own path: prefix, "/" and name for ustar headers, else name.
std::string tar_record_path(std::span<const std::byte> record);
// The record's size field, with the reader's text on failure.
Result<uint64_t> tar_record_size_field(std::span<const std::byte> record);

// Reads the entry whose records fill `records` exactly, the entry's own header
// record last. Errors carry the reader's text without context.
Result<TarEntryFields> read_tar_entry(std::span<const std::byte> records);

// A pax "mtime" value: a decimal number, maybe with a fraction, which is kept
// to the nanosecond (further digits dropped, so the time rounds down); the
// seconds are limited to the signed 64-bit range, a limited time having no
// fraction. None when it is not such a number.
std::optional<TarTime> parse_pax_mtime(std::string_view value);

}  // namespace vantrel
