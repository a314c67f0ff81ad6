// Little-endian field access for ZIP records, which store every number that way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace vantrel {

// The caller must make sure that `at + 1` lies within `b`. The lower byte comes first, so 0x50
// 0x4B reads as 0x4B50.
inline uint16_t zip_u16(std::span<const std::byte> b, size_t at) {
    return static_cast<uint16_t>(std::to_integer<uint16_t>(b[at]) |
                                 (std::to_integer<uint16_t>(b[at + 1]) << 8));
}

// Each half is widened before the shift, which could otherwise move bits into the sign of a
// promoted int. Bytes 50 4B 03 04 read as 0x04034B50.
inline uint32_t zip_u32(std::span<const std::byte> b, size_t at) {
    return static_cast<uint32_t>(zip_u16(b, at)) | (static_cast<uint32_t>(zip_u16(b, at + 2)) << 16);
}

inline uint64_t zip_u64(std::span<const std::byte> b, size_t at) {
    return static_cast<uint64_t>(zip_u32(b, at)) | (static_cast<uint64_t>(zip_u32(b, at + 4)) << 32);
}

// Appends, so the order of calls is the order of fields in the record.
inline void put_zip_u16(std::vector<std::byte>& out, uint16_t v) {
    out.push_back(static_cast<std::byte>(v & 0xFF));
    out.push_back(static_cast<std::byte>(v >> 8));
}

inline void put_zip_u32(std::vector<std::byte>& out, uint32_t v) {
    put_zip_u16(out, static_cast<uint16_t>(v & 0xFFFF));
    put_zip_u16(out, static_cast<uint16_t>(v >> 16));
}

inline void put_zip_u64(std::vector<std::byte>& out, uint64_t v) {
    put_zip_u32(out, static_cast<uint32_t>(v & 0xFFFFFFFF));
    put_zip_u32(out, static_cast<uint32_t>(v >> 32));
}

// Overwrites two bytes already there without changing the size; `b` must reach past `at + 1`.
inline void set_zip_u16(std::span<std::byte> b, size_t at, uint16_t v) {
    b[at] = static_cast<std::byte>(v & 0xFF);
    b[at + 1] = static_cast<std::byte>(v >> 8);
}

inline void set_zip_u32(std::span<std::byte> b, size_t at, uint32_t v) {
    set_zip_u16(b, at, static_cast<uint16_t>(v & 0xFFFF));
    set_zip_u16(b, at + 2, static_cast<uint16_t>(v >> 16));
}

// The view shares the bytes of `b`, so it must not outlive them.
inline std::string_view zip_chars(std::span<const std::byte> b) {
    return {reinterpret_cast<const char*>(b.data()), b.size()};
}

}  // namespace vantrel
