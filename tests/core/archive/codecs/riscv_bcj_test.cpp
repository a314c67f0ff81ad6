#include "core/archive/codecs/riscv_bcj.h"

#include "codec_fixtures.h"
#include "riscv_samples.h"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

using namespace vantrel::testing;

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
        if (c.content.size() > 1000) {
            EXPECT_NE(encoded, c.content) << "the filter changed nothing";
        }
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
        if (content.size() > 1000) {
            EXPECT_NE(encoded, content);
        }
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
