// RISC-V sample code and a test-only encoder of the RISC-V branch filter,
// for round trips where no installed tool writes the filter.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vantrel::testing {

inline void put32(std::string& s, uint32_t v) {
    for (int i = 0; i < 4; ++i) s += static_cast<char>(v >> (8 * i));
}

// Code-like input: JAL x1/x5, AUIPC pairs with JALR, loads and stores (same
// and other registers), AUIPC x0/x2 look-alikes, compressed 16-bit words
// shifting the alignment, and random words.
inline std::string riscv_like_code(size_t n) {
    std::string s;
    uint64_t x = 88172645463325252ull;
    auto next = [&] {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        return static_cast<uint32_t>(x);
    };
    while (s.size() < n) {
        uint32_t r = next();
        uint32_t reg = 1 + next() % 31;
        switch (r % 9) {
            case 0: put32(s, (next() & 0xFFFFF000) | ((r & 1) ? 1u : 5u) << 7 | 0x6F); break;  // JAL
            case 1:                                                                          // AUIPC + JALR
                put32(s, (next() & 0xFFFFF000) | reg << 7 | 0x17);
                put32(s, (next() & 0xFFF00000) | reg << 15 | reg << 7 | 0x67);
                break;
            case 2:  // AUIPC + LD / SD with the same register
                put32(s, (next() & 0xFFFFF000) | reg << 7 | 0x17);
                put32(s, (next() & 0xFE000000) | (next() % 32) << 20 | reg << 15 | 3u << 12 | (next() % 32) << 7 |
                             ((r & 2) ? 0x03 : 0x23));
                break;
            case 3: put32(s, (next() & 0xFFFFF000) | reg << 7 | 0x17); put32(s, next()); break;  // not a pair
            case 4: put32(s, (next() & 0xFFFFF000) | ((r & 1) ? 2u : 0u) << 7 | 0x17); put32(s, next()); break;
            case 5: s += static_cast<char>(next() | 1); s += static_cast<char>(next()); break;  // compressed
            default: put32(s, next()); break;
        }
    }
    s.resize(n);
    return s;
}

inline uint32_t le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t{p[3]} << 24; }
inline void set_le32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// The encoder side of the filter; `start` is the stream position of data[0].
inline std::string riscv_encode(std::string data, uint32_t start = 0) {
    auto* b = reinterpret_cast<uint8_t*>(data.data());
    if (data.size() < 8) return data;
    for (size_t i = 0; i <= data.size() - 8; i += 2) {
        uint8_t* p = b + i;
        uint32_t pc = start + static_cast<uint32_t>(i);
        if (p[0] == 0xEF) {
            if ((p[1] & 0x0D) != 0) continue;
            uint32_t offset = ((p[1] & 0xF0u) << 8) | ((p[2] & 0x0Fu) << 16) | ((p[2] & 0x10u) << 7) |
                              ((p[2] & 0xE0u) >> 4) | ((p[3] & 0x7Fu) << 4) | ((p[3] & 0x80u) << 13);
            uint32_t target = offset + pc;
            p[1] = static_cast<uint8_t>((p[1] & 0x0F) | ((target >> 13) & 0xF0));
            p[2] = static_cast<uint8_t>(target >> 9);
            p[3] = static_cast<uint8_t>(target >> 1);
            i += 2;
            continue;
        }
        if ((p[0] & 0x7F) != 0x17) continue;
        uint32_t auipc = le32(p);
        uint32_t second = le32(p + 4);
        if ((auipc & 0xE80) != 0) {
            if ((((auipc << 8) ^ (second - 3)) & 0xF8003) != 0) {
                i += 4;
                continue;
            }
            uint32_t target = (auipc & 0xFFFFF000) + (second >> 20) - ((second >> 19) & 0x1000) + pc;
            set_le32(p, 0x17 | (2 << 7) | (second << 12));
            for (int k = 0; k < 4; ++k) p[4 + k] = static_cast<uint8_t>(target >> (24 - 8 * k));
        } else {
            uint32_t reg = auipc >> 27;
            if (static_cast<uint32_t>((auipc - 0x3117) << 18) >= (reg & 0x1D)) {
                i += 2;
                continue;
            }
            set_le32(p, 0x17 | (reg << 7) | (second & 0xFFFFF000));
            set_le32(p + 4, (auipc >> 12) | (second << 20));
        }
        i += 6;
    }
    return data;
}

}  // namespace vantrel::testing
