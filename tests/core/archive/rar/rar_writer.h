// A test-only writer of small RAR 5 and RAR 4 archives with stored files, for layouts
// the ready-made fixtures lack. Each piece is built from the header fields.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vantrel::testing {

inline std::string vint(uint64_t value) {
    std::string out;
    do {
        uint8_t b = value & 0x7F;
        value >>= 7;
        if (value) b |= 0x80;
        out.push_back(static_cast<char>(b));
    } while (value);
    return out;
}

inline std::string le32(uint32_t v) {
    std::string out(4, '\0');
    for (int i = 0; i < 4; ++i) out[i] = static_cast<char>(v >> (8 * i));
    return out;
}

inline uint32_t crc_of(const std::string& bytes) {
    return static_cast<uint32_t>(::crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

inline const std::string rar5_signature("Rar!\x1a\x07\x01\x00", 8);

// A header: CRC, size, then `body` (type, flags and the rest).
inline std::string rar5_block(const std::string& body) {
    std::string sized = vint(body.size()) + body;
    return le32(crc_of(sized)) + sized;
}

// Type, header flags, optional extra area size and data size, fields, extra.
inline std::string rar5_header(uint64_t type, uint64_t flags, const std::string& fields, const std::string& extra = "",
                               std::optional<uint64_t> data_size = std::nullopt) {
    if (!extra.empty()) flags |= 0x0001;
    if (data_size) flags |= 0x0002;
    std::string body = vint(type) + vint(flags);
    if (!extra.empty()) body += vint(extra.size());
    if (data_size) body += vint(*data_size);
    return rar5_block(body + fields + extra);
}

inline std::string rar5_main(uint64_t archive_flags = 0, std::optional<uint64_t> volume = std::nullopt,
                             const std::string& extra = "") {
    std::string fields = vint(archive_flags | (volume ? 0x0002 : 0));
    if (volume) fields += vint(*volume);
    return rar5_header(1, 0, fields, extra);
}

struct Rar5File {
    std::string name = {};
    std::string data = {};
    bool dir = false;
    uint64_t compression = 0;  // stored, version 0, smallest dictionary
    uint64_t host_os = 0;
    uint64_t attributes = 0x20;
    uint64_t header_flags = 0;  // 0x0008 split before, 0x0010 split after
    uint64_t file_flags = 0x0004;
    std::optional<uint64_t> unpacked = std::nullopt;  // the data's size unless set
    std::string extra = {};
    std::optional<uint32_t> mtime = std::nullopt;  // the header's Unix seconds
};

inline std::string rar5_file_header(const Rar5File& f, uint64_t type = 2) {
    uint64_t flags = f.file_flags | (f.dir ? 0x0001 : 0) | (f.mtime ? 0x0002 : 0);
    std::string fields = vint(flags) + vint(f.unpacked.value_or(f.data.size())) + vint(f.attributes);
    if (f.mtime) fields += le32(*f.mtime);
    if (flags & 0x0004) fields += le32(crc_of(f.data));
    fields += vint(f.compression) + vint(f.host_os) + vint(f.name.size()) + f.name;
    return rar5_header(type, f.header_flags, fields, f.extra, f.data.size());
}

// One record of an extra area: size, type, data.
inline std::string rar5_extra_record(uint64_t type, const std::string& data) {
    return vint(vint(type).size() + data.size()) + vint(type) + data;
}

inline std::string le64(uint64_t v) { return le32(static_cast<uint32_t>(v)) + le32(static_cast<uint32_t>(v >> 32)); }

// File time records: a modification time in Unix seconds (with nanoseconds
// when given), or as a Windows FILETIME.
inline std::string rar5_unix_time_record(uint32_t seconds, std::optional<uint32_t> nanoseconds = std::nullopt) {
    return rar5_extra_record(3, vint(nanoseconds ? 0x13 : 0x03) + le32(seconds) + (nanoseconds ? le32(*nanoseconds) : ""));
}
inline std::string rar5_filetime_record(uint64_t ticks) { return rar5_extra_record(3, vint(0x02) + le64(ticks)); }

inline std::string rar5_file(const Rar5File& f) { return rar5_file_header(f) + f.data; }

inline std::string rar5_end(bool more_volumes = false) { return rar5_header(5, 0, vint(more_volumes ? 1 : 0)); }

inline std::string rar5_archive(const std::vector<Rar5File>& files, uint64_t archive_flags = 0) {
    std::string out = rar5_signature + rar5_main(archive_flags);
    for (const Rar5File& f : files) out += rar5_file(f);
    return out + rar5_end();
}

// RAR 4: a header is CRC16, type, flags, size, then its fields.
inline std::string rar4_block(uint8_t type, uint16_t flags, const std::string& fields) {
    std::string body(1, static_cast<char>(type));
    body += std::string{static_cast<char>(flags & 0xFF), static_cast<char>(flags >> 8)};
    const uint16_t size = static_cast<uint16_t>(7 + fields.size());
    body += std::string{static_cast<char>(size & 0xFF), static_cast<char>(size >> 8)};
    body += fields;
    const uint32_t crc = crc_of(body);
    return std::string{static_cast<char>(crc & 0xFF), static_cast<char>((crc >> 8) & 0xFF)} + body;
}

inline const std::string rar4_signature("Rar!\x1a\x07\x00", 7);
inline std::string rar4_main(uint16_t flags = 0) { return rar4_block(0x73, flags, std::string(6, '\0')); }
inline std::string rar4_end() { return rar4_block(0x7B, 0, ""); }

// `dos_time`: date in the high half, time in the low; `after_name`: the salt
// and extended time area that flags 0x0400 and 0x1000 announce.
inline std::string rar4_file(const std::string& name, const std::string& data, uint16_t flags = 0, uint8_t host_os = 2,
                             uint32_t attributes = 0x20, uint32_t dos_time = 0, const std::string& after_name = "") {
    std::string fields = le32(static_cast<uint32_t>(data.size())) + le32(static_cast<uint32_t>(data.size()));
    fields += std::string(1, static_cast<char>(host_os)) + le32(crc_of(data)) + le32(dos_time);
    fields += std::string{29, 0x30};  // version, stored
    fields += std::string{static_cast<char>(name.size() & 0xFF), static_cast<char>(name.size() >> 8)};
    fields += le32(attributes) + name + after_name;
    return rar4_block(0x74, flags | 0x8000, fields) + data;
}

}  // namespace vantrel::testing
