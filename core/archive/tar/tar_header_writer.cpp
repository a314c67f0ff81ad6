/*
 * Builds tar records in memory: single headers, and extension records together with their padded
 * data. Every header comes from one routine that fills a zeroed 512-byte record field by field and
 * computes the checksum last, so no byte may change after that. Extension records are appended to
 * the caller's buffer and have to stand before the header of the entry they describe.
 */
#include "core/archive/tar/tar_header_writer.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace vantrel {
namespace {

constexpr std::string_view gnu_magic{"ustar  \0", 8};
// The literal is split because "\000" would read as a single NUL, losing the version digits "00"
// after it.
constexpr std::string_view ustar_magic{"ustar\0" "00", 8};

void put_text(TarRecord& record, size_t at, std::string_view text) {
    // An empty view may hold no pointer, which memcpy must never be given.
    if (!text.empty()) std::memcpy(record.data() + at, text.data(), text.size());
}

// `width - 1` octal digits and a NUL, as tar writers store numbers; GNU
// base-256 (a leading 0x80 byte, then big-endian) when the digits cannot hold it.
void put_number(TarRecord& record, size_t at, size_t width, uint64_t value) {
    const int digits = static_cast<int>(width - 1);
    // Each octal digit holds three bits: a 12-byte field has 11 digits and takes values below
    // 2^33, so 8 GiB is the first size stored in base-256. The test for 22 digits comes first
    // because a shift by 66 would be undefined.
    if (digits >= 22 || value < (uint64_t{1} << (3 * digits))) {
        put_text(record, at, fmt::format("{:0{}o}", value, digits));
        return;
    }
    for (size_t i = 0; i < width; ++i) record[at + width - 1 - i] = static_cast<std::byte>(i < 8 ? value >> (8 * i) : 0);
    record[at] = std::byte{0x80};
}

void seal(TarRecord& record) {
    // The checksum counts its own field as eight spaces, so these go in before summing. The
    // largest possible sum, 512 * 255 = 130560, fits six octal digits.
    put_text(record, 148, "        ");
    unsigned sum = 0;
    for (std::byte b : record) sum += std::to_integer<unsigned>(b);
    put_text(record, 148, fmt::format("{:06o}", sum));
    record[154] = std::byte{0};
    record[155] = std::byte{' '};
}

TarRecord header(const TarHeaderFields& fields, std::string_view magic) {
    TarRecord record{};
    put_text(record, 0, fields.name.substr(0, std::min(fields.name.size(), tar_name_field_size)));
    put_number(record, 100, 8, fields.mode & 07777);
    put_number(record, 108, 8, 0);
    put_number(record, 116, 8, 0);
    put_number(record, 124, 12, fields.size);
    put_number(record, 136, 12, static_cast<uint64_t>(std::max<int64_t>(fields.mtime, 0)));
    record[156] = static_cast<std::byte>(fields.typeflag);
    put_text(record, 157, fields.link_name.substr(0, std::min(fields.link_name.size(), tar_name_field_size)));
    put_text(record, 257, magic);
    seal(record);
    return record;
}

void append(std::vector<std::byte>& out, std::span<const std::byte> bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); }

void append_padded_data(std::vector<std::byte>& out, std::string_view data, size_t length) {
    // `length` may exceed the text by one for its NUL, which the zero fill supplies: a 100-byte
    // name gives length 101 and one 512-byte block.
    const size_t padded = (length + tar_record_size - 1) / tar_record_size * tar_record_size;
    const size_t at = out.size();
    out.resize(at + padded, std::byte{0});
    std::memcpy(out.data() + at, data.data(), data.size());
}

}  // namespace

TarRecord tar_gnu_header(const TarHeaderFields& fields) { return header(fields, gnu_magic); }

void append_tar_long_text(std::vector<std::byte>& out, char typeflag, std::string_view text) {
    append(out, tar_gnu_header({.typeflag = typeflag, .name = "././@LongLink", .size = text.size() + 1}));
    append_padded_data(out, text, text.size() + 1);
}

std::string tar_pax_record(std::string_view key, std::string_view value) {
    const size_t body = 1 + key.size() + 1 + value.size() + 1;  // " key=value\n"
    // More digits make the record longer, so this repeats until both agree: a body of 98 bytes
    // goes from 99 to 100 to 101, where three digits plus 98 give 101 again.
    size_t length = body + 1;
    while (std::to_string(length).size() + body != length) length = std::to_string(length).size() + body;
    return fmt::format("{} {}={}\n", length, key, value);
}

void append_tar_pax_path(std::vector<std::byte>& out, std::string_view path) {
    const std::string record = tar_pax_record("path", path);
    append(out, header({.typeflag = 'x', .name = "././@PaxHeader", .size = record.size()}, ustar_magic));
    append_padded_data(out, record, record.size());
}

}  // namespace vantrel
