// Reading and overwriting little-endian fields in a ZIP file's bytes held as
// a string, for tests that damage or move records by hand.
#pragma once

#include "core/archive/zip/zip_bytes.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace vantrel::zip_fixtures {

inline void put16(std::string& bytes, size_t at, uint16_t v) {
    bytes[at] = static_cast<char>(v & 0xFF);
    bytes[at + 1] = static_cast<char>(v >> 8);
}

inline void put32(std::string& bytes, size_t at, uint32_t v) {
    put16(bytes, at, static_cast<uint16_t>(v));
    put16(bytes, at + 2, static_cast<uint16_t>(v >> 16));
}

inline uint16_t get16(const std::string& bytes, size_t at) {
    return zip_u16(std::as_bytes(std::span(bytes.data(), bytes.size())), at);
}

inline uint32_t get32(const std::string& bytes, size_t at) {
    return zip_u32(std::as_bytes(std::span(bytes.data(), bytes.size())), at);
}

}  // namespace vantrel::zip_fixtures
