// The records that end a ZIP archive (end of central directory, ZIP64 locator
// and ZIP64 end record), the ZIP64 extra block of a central directory record,
// and writing end records for an index this system builds itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace vantrel {

inline constexpr uint32_t zip_local_header_signature = 0x04034B50;
inline constexpr uint32_t zip_central_record_signature = 0x02014B50;
inline constexpr uint32_t zip_end_record_signature = 0x06054B50;
inline constexpr uint32_t zip64_locator_signature = 0x07064B50;
inline constexpr uint32_t zip64_end_record_signature = 0x06064B50;
inline constexpr uint32_t zip_data_descriptor_signature = 0x08074B50;

inline constexpr size_t zip_local_header_size = 30;
inline constexpr size_t zip_central_record_size = 46;
inline constexpr size_t zip_end_record_size = 22;
inline constexpr size_t zip64_locator_size = 20;
inline constexpr size_t zip64_end_record_size = 56;
// An end record with the longest comment, behind a ZIP64 locator.
inline constexpr uint64_t zip_end_search_window = zip_end_record_size + 65535 + zip64_locator_size;

inline constexpr uint16_t zip64_extra_id = 0x0001;

// The fields of a central directory record that its ZIP64 block can widen.
struct Zip64Fields {
    uint64_t uncompressed_size = 0;
    uint64_t compressed_size = 0;
    uint64_t local_header_offset = 0;
    uint32_t part = 0;
};

// The position of the end record in bytes read from an archive's end: the
// signature nearest the end whose comment fits inside the bytes.
std::optional<size_t> find_end_record(std::span<const std::byte> bytes);

// The record's sizes, offset and part number with its ZIP64 block applied.
// `record` holds the bytes the caller has of a central directory record; none
// when they do not hold the whole record, or when a field holds its all-ones
// marker and no ZIP64 block supplies the value.
std::optional<Zip64Fields> parse_zip64_extra(std::span<const std::byte> record);
// The same for the sizes and the local header offset alone: a part number
// without its ZIP64 value stays 0xFFFF instead of failing the record.
std::optional<Zip64Fields> parse_zip64_sizes(std::span<const std::byte> record);

// Appends a ZIP64 end record and locator when needed (or forced) and the end
// record with `comment` (at most 65,535 bytes are kept). `cd_offset` is the
// central directory's offset within `part`, which holds the records too.
void write_zip_end_records(std::vector<std::byte>& buffer, bool force_zip64, uint32_t part,
                           uint64_t entries, uint64_t cd_size, uint64_t cd_offset,
                           std::span<const std::byte> comment);

}  // namespace vantrel
