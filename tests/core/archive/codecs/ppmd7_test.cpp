#include "core/archive/codecs/ppmd7.h"

#include "codec_fixtures.h"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

using namespace vantrel::testing;

struct PpmdStream {
    std::string packed;
    std::string properties;
    uint64_t size = 0;
};

// The single PPMd block of `7z a -m0=PPMd:o=..:mem=..` over `content`.
PpmdStream ppmd_stream(const TempDir& dir, const std::string& content, const std::string& method) {
    write_file(dir / "file", content);
    std::filesystem::remove(dir / "x.7z");
    EXPECT_EQ(run_command("cd " + shell_quote(dir.path()) + " && 7z a -t7z -m0=" + method +
                          " -mhc=off -ms=on -mf=off x.7z file >/dev/null"),
              0);
    SevenZipBlock block = read_single_block(dir / "x.7z");
    EXPECT_EQ(block.coders.size(), 1u);
    EXPECT_EQ(block.coders[0].id, std::string("\x03\x04\x01", 3));
    return {block.packed[0], block.coders[0].properties, block.unpack_sizes[0]};
}

Result<std::string> decode(const PpmdStream& s, size_t in_chunk = SIZE_MAX, size_t out_piece = 1 << 16) {
    ChunkedSource source(bytes_of(s.packed), in_chunk);
    auto decoder = VT_TRY(Ppmd7Decoder::open(source, bytes_of(s.properties), s.size));
    return read_all(*decoder, out_piece);
}

std::string mixed_content() {
    std::string s = text_bytes(600'000);
    for (int i = 0; i < 40; ++i) s += random_bytes(2'000, i) + text_bytes(5'000 + i * 100);
    return s + std::string(10'000, '\0');
}

// Text of random words: a model that fills its memory, so the decoder must
// join free blocks and restart exactly when the encoder did.
std::string word_text(size_t n) {
    std::string letters = random_bytes(40'000, 11);
    std::vector<std::string> words;
    for (size_t at = 0; words.size() < 4000; at += 10) {
        std::string w;
        for (size_t i = 0; i < 2u + static_cast<uint8_t>(letters[at]) % 8u; ++i)
            w += static_cast<char>('a' + static_cast<uint8_t>(letters[at + 1 + i]) % 26);
        words.push_back(w);
    }
    std::string s;
    for (uint32_t x = 1; s.size() < n;) {
        x = x * 1103515245 + 12345;
        s += words[(x >> 8) % words.size()];
        s += (x >> 28) == 0 ? '\n' : ' ';
    }
    return s;
}

TEST(Ppmd7Decoder, DecodesWhat7zWrites) {
    TempDir dir;
    struct Case {
        const char* method;
        std::string content;
    } cases[] = {
        {"PPMd:o=6:mem=16m", mixed_content()},
        {"PPMd:o=2:mem=1m", mixed_content()},
        {"PPMd:o=32:mem=64m", mixed_content()},
        {"PPMd:o=16:mem=1m", word_text(2'500'000)},
        {"PPMd:o=4:mem=1m", word_text(1'500'000)},
        {"PPMd:o=32:mem=2m", word_text(1'500'000)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method);
        PpmdStream stream = ppmd_stream(dir, c.content, c.method);
        ASSERT_EQ(stream.size, c.content.size());
        auto out = decode(stream);
        ASSERT_TRUE(out.ok()) << out.error().full_text();
        EXPECT_TRUE(*out == c.content);
    }
}

TEST(Ppmd7Decoder, GivesTheSameBytesWhateverTheReadSizes) {
    TempDir dir;
    std::string content = mixed_content().substr(0, 300'000);
    PpmdStream stream = ppmd_stream(dir, content, "PPMd:o=6:mem=16m");
    for (auto [in_chunk, out_piece] : {std::pair<size_t, size_t>{1, 1000}, {5, 1}, {70'000, 3'000'000}}) {
        auto out = decode(stream, in_chunk, out_piece);
        ASSERT_TRUE(out.ok()) << out.error().full_text();
        EXPECT_TRUE(*out == content);
    }
}

TEST(Ppmd7Decoder, RefusesPropertiesOutsideItsLimits) {
    MemorySource empty({});
    struct Case {
        std::string properties;
        ErrorKind kind;
        const char* text;
    } cases[] = {
        {std::string("\x06\x00\x00\x00", 4), ErrorKind::Damaged,
         "the PPMd properties are damaged: they hold 4 bytes instead of 5"},
        {std::string("\x01\x00\x00\x00\x01", 5), ErrorKind::Unsupported,
         "PPMd order 1 is not supported (the orders are 2 to 64)"},
        {std::string("\x41\x00\x00\x00\x01", 5), ErrorKind::Unsupported,
         "PPMd order 65 is not supported (the orders are 2 to 64)"},
        {std::string("\x06\xff\x07\x00\x00", 5), ErrorKind::Unsupported,
         "a PPMd model of 2047 bytes is not supported (the sizes are 2048 to 4294967259 bytes)"},
        {std::string("\x06\xfc\xff\xff\xff", 5), ErrorKind::Unsupported,
         "a PPMd model of 4294967292 bytes is not supported (the sizes are 2048 to 4294967259 bytes)"},
    };
    for (const auto& c : cases) {
        auto decoder = Ppmd7Decoder::open(empty, bytes_of(c.properties), 10);
        ASSERT_FALSE(decoder.ok()) << c.text;
        EXPECT_TRUE(decoder.error().is(c.kind));
        EXPECT_EQ(decoder.error().full_text(), c.text);
    }
}

TEST(Ppmd7Decoder, ReportsTruncatedAndDamagedStreams) {
    TempDir dir;
    std::string content = mixed_content().substr(0, 200'000);
    PpmdStream stream = ppmd_stream(dir, content, "PPMd:o=6:mem=16m");
    for (size_t keep : {size_t{0}, size_t{3}, stream.packed.size() / 2, stream.packed.size() - 8}) {
        PpmdStream cut = stream;
        cut.packed.resize(keep);
        auto out = decode(cut);
        ASSERT_FALSE(out.ok()) << keep;
        EXPECT_EQ(out.error().full_text(), "the PPMd stream is damaged: the data ends early");
    }
    PpmdStream bad_start = stream;
    bad_start.packed[0] = 1;
    auto out = decode(bad_start);
    ASSERT_FALSE(out.ok());
    EXPECT_EQ(out.error().full_text(), "the PPMd stream is damaged: its range coder does not start as it must");

    // Flipped bits: an error or different bytes, never a crash.
    for (uint32_t i = 0; i < 60; ++i) {
        PpmdStream broken = stream;
        size_t at = 1 + (i * 2654435761u) % (broken.packed.size() - 1);
        broken.packed[at] = static_cast<char>(broken.packed[at] ^ (1 << (i % 8)));
        auto result = decode(broken);
        if (result.ok()) EXPECT_NE(*result, content);
        else EXPECT_TRUE(result.error().is(ErrorKind::Damaged)) << result.error().full_text();
    }
}

TEST(Ppmd7Decoder, PassesOnTheInputsError) {
    TempDir dir;
    PpmdStream stream = ppmd_stream(dir, mixed_content().substr(0, 200'000), "PPMd:o=6:mem=16m");
    FailingSource source(bytes_of(stream.packed), stream.packed.size() / 2);
    auto decoder = Ppmd7Decoder::open(source, bytes_of(stream.properties), stream.size);
    ASSERT_TRUE(decoder.ok());
    auto out = read_all(**decoder);
    ASSERT_FALSE(out.ok());
    EXPECT_EQ(out.error().sys_code(), EIO);
}

}  // namespace
}  // namespace vantrel
