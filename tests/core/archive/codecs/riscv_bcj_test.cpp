#include "core/archive/codecs/riscv_bcj.h"

#include "codec_fixtures.h"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

using namespace vantrel::testing;

void put32(std::string& s, uint32_t v) {
    for (int i = 0; i < 4; ++i) s += static_cast<char>(v >> (8 * i));
}

// Code-like input: JAL x1/x5, AUIPC pairs with JALR, loads and stores (same
// and other registers), AUIPC x0/x2 look-alikes, compressed 16-bit words
// shifting the alignment, and random words.
std::string riscv_like_code(size_t n) {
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

uint32_t le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t{p[3]} << 24; }
void set_le32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Test-only encoder of the filter, for round trips where no 7z has it.
std::string riscv_encode(std::string data) {
    auto* b = reinterpret_cast<uint8_t*>(data.data());
    if (data.size() < 8) return data;
    for (size_t i = 0; i <= data.size() - 8; i += 2) {
        uint8_t* p = b + i;
        uint32_t pc = static_cast<uint32_t>(i);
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

// What `7z a -m0=RISCV` stores for `content`: the filtered bytes themselves.
std::string riscv_encoded(const TempDir& dir, const std::string& content) {
    write_file(dir / "file", content);
    std::filesystem::remove(dir / "x.7z");
    EXPECT_EQ(run_command("cd " + shell_quote(dir.path()) + " && 7z a -t7z -m0=RISCV -mhc=off x.7z file >/dev/null"), 0);
    SevenZipBlock block = read_single_block(dir / "x.7z");
    EXPECT_EQ(block.coders.size(), 1u);
    EXPECT_EQ(block.coders[0].id, std::string("\x0b", 1));
    return block.packed[0];
}

// p7zip 16.02 predates the RISC-V filter; later 7-Zip builds have it.
bool seven_zip_has_riscv() { return run_command("7z i 2>/dev/null | grep -q RISCV") == 0; }

Result<std::string> decode(const std::string& encoded, size_t in_chunk = SIZE_MAX, size_t out_piece = 1 << 16,
                           uint32_t start = 0) {
    ChunkedSource source(bytes_of(encoded), in_chunk);
    RiscvBcjDecoder decoder(source, start);
    return read_all(decoder, out_piece);
}

TEST(RiscvBcjDecoder, DecodesWhat7zWrites) {
    if (!seven_zip_has_riscv()) GTEST_SKIP() << "this 7z has no RISC-V filter";
    TempDir dir;
    struct Case {
        const char* name;
        std::string content;
    } cases[] = {
        {"code", riscv_like_code(3'000'000)},
        {"random", random_bytes(500'000, 9)},
        {"odd length", riscv_like_code(100'001)},
        {"shorter than one pair", riscv_like_code(7)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string encoded = riscv_encoded(dir, c.content);
        ASSERT_EQ(encoded.size(), c.content.size());
        if (c.content.size() > 1000) EXPECT_NE(encoded, c.content) << "the filter changed nothing";
        EXPECT_TRUE(riscv_encode(c.content) == encoded) << "the test encoder differs from 7z";
        auto out = decode(encoded);
        ASSERT_TRUE(out.ok()) << out.error().full_text();
        EXPECT_TRUE(*out == c.content);
    }
}

TEST(RiscvBcjDecoder, GivesTheSameBytesWhateverTheReadSizes) {
    if (!seven_zip_has_riscv()) GTEST_SKIP() << "this 7z has no RISC-V filter";
    TempDir dir;
    std::string content = riscv_like_code(300'000);
    std::string encoded = riscv_encoded(dir, content);
    for (auto [in_chunk, out_piece] : {std::pair<size_t, size_t>{1, 4096}, {3, 1}, {7, 5}, {1 << 20, 3'000'000}}) {
        SCOPED_TRACE(::testing::Message() << in_chunk << " / " << out_piece);
        auto out = decode(encoded, in_chunk, out_piece);
        ASSERT_TRUE(out.ok()) << out.error().full_text();
        EXPECT_TRUE(*out == content);
    }
}

TEST(RiscvBcjDecoder, UndoesTheFilter) {
    for (const std::string& content : {riscv_like_code(1'000'000), random_bytes(300'000, 4), riscv_like_code(9)}) {
        std::string encoded = riscv_encode(content);
        if (content.size() > 1000) EXPECT_NE(encoded, content);
        auto out = decode(encoded, 4097, 1000);
        ASSERT_TRUE(out.ok());
        EXPECT_TRUE(*out == content);
    }
}

TEST(RiscvBcjDecoder, RestoresSingleInstructions) {
    struct Case {
        const char* name;
        uint32_t position;
        std::string encoded, decoded;
    } cases[] = {
        // JAL x1 to absolute 0 from 0x100 is JAL x1, -256.
        {"jal", 0x100, std::string("\xef\x00\x00\x00\x00\x00\x00\x00", 8),
         std::string("\xef\xf0\x1f\xf0\x00\x00\x00\x00", 8)},
        // JAL x3 is not converted.
        {"jal x3", 0x100, std::string("\xef\x01\x00\x00\x00\x00\x00\x00", 8),
         std::string("\xef\x01\x00\x00\x00\x00\x00\x00", 8)},
        // AUIPC x1, 0x12345 + JALR x1, 0x678(x1) at 0x1000, stored as the
        // marked form with absolute address 0x12346678.
        {"auipc pair", 0x1000, std::string("\x17\x71\x0e\x08\x12\x34\x66\x78", 8),
         std::string("\x97\x50\x34\x12\xe7\x80\x80\x67", 8)},
        // A JAL in the last 7 bytes of the stream stays as it is.
        {"jal at the end", 0x100, std::string("\x00\x00\xef\x00\x00\x00\x00", 7),
         std::string("\x00\x00\xef\x00\x00\x00\x00", 7)},
    };
    for (const auto& c : cases) {
        auto out = decode(c.encoded, SIZE_MAX, 1 << 16, c.position);
        ASSERT_TRUE(out.ok()) << c.name;
        EXPECT_EQ(*out, c.decoded) << c.name;
    }
}

TEST(RiscvBcjDecoder, PassesOnTheInputsError) {
    std::string data = riscv_like_code(100'000);
    FailingSource source(bytes_of(data), 50'000);
    RiscvBcjDecoder decoder(source);
    auto out = read_all(decoder);
    ASSERT_FALSE(out.ok());
    EXPECT_EQ(out.error().sys_code(), EIO);
}

}  // namespace
}  // namespace vantrel
