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

Result<std::string> decode(const std::string& encoded, size_t in_chunk = SIZE_MAX, size_t out_piece = 1 << 16,
                           uint32_t start = 0) {
    ChunkedSource source(bytes_of(encoded), in_chunk);
    RiscvBcjDecoder decoder(source, start);
    return read_all(decoder, out_piece);
}

TEST(RiscvBcjDecoder, DecodesWhat7zWrites) {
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
        auto out = decode(encoded);
        ASSERT_TRUE(out.ok()) << out.error().full_text();
        EXPECT_TRUE(*out == c.content);
    }
}

TEST(RiscvBcjDecoder, GivesTheSameBytesWhateverTheReadSizes) {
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
