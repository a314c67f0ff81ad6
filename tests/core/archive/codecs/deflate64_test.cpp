/*
 * Has 7z write a one-entry ZIP, cuts the raw deflate64 stream out of it and checks
 * Deflate64Decoder against the original content and the CRC-32 the archive records. The streams
 * are decoded whole, in odd read sizes, truncated, with single bits flipped and from a failing
 * source; a few tiny handmade streams each provoke one particular damage message.
 */
#include "core/archive/codecs/deflate64.h"

#include "codec_fixtures.h"

#include <gtest/gtest.h>
#include <zlib.h>

namespace vantrel {
namespace {

using namespace vantrel::testing;

// The raw deflate64 stream and CRC-32 of the single entry of a ZIP written by
// `7z a -tzip -mm=Deflate64`, found through the central directory.
struct ZipEntryData {
    std::string stream;
    uint32_t crc = 0;
};

// Reads n bytes, at most 4, with the lowest first: 04 00 gives 4. The cast to uint8_t keeps a byte
// such as 0xFB from being sign-extended over the bytes already gathered.
uint32_t le(const std::string& s, size_t at, int n) {
    uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(s[at + i]);
    return v;
}

ZipEntryData deflate64_entry(const TempDir& dir, const std::string& content) {
    write_file(dir / "file", content);
    std::filesystem::remove(dir / "x.zip");
    EXPECT_EQ(run_command("cd " + shell_quote(dir.path()) + " && 7z a -tzip -mm=Deflate64 x.zip file >/dev/null"), 0);
    std::string zip = read_file(dir / "x.zip");
    size_t eocd = zip.rfind(std::string("PK\x05\x06", 4));
    size_t cd = le(zip, eocd + 16, 4);
    // An entry that 7z merely stored would otherwise reach the decoder as if it were deflate64.
    EXPECT_EQ(le(zip, cd + 10, 2), 9u) << "compression method";
    uint32_t packed = le(zip, cd + 20, 4);
    uint32_t local = le(zip, cd + 42, 4);
    // The name and extra field lengths come from the local header, since its extra field may
    // differ from the central one. With the local header at 0, the name "file" and no extra field,
    // the data starts at 0 + 30 + 4 = 34.
    size_t data = local + 30 + le(zip, local + 26, 2) + le(zip, local + 28, 2);
    return {zip.substr(data, packed), le(zip, cd + 16, 4)};
}

uint32_t crc_of(const std::string& s) {
    return static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(s.data()), static_cast<uInt>(s.size())));
}

Result<std::string> decode(const std::string& stream, size_t in_chunk = SIZE_MAX, size_t out_piece = 1 << 16) {
    ChunkedSource source(bytes_of(stream), in_chunk);
    Deflate64Decoder decoder(source);
    return read_all(decoder, out_piece);
}

std::string long_distance_data() {
    // Repeats at 40-60 KiB distances (codes 30 and 31) and long runs (code 285).
    std::string s;
    // Random blocks hardly compress by themselves, so the gain lies in the second copy, block size
    // + 1,000 bytes back: 41,000 in round 0, 61,000 in round 5. That is beyond Deflate's 32 KiB
    // window but within deflate64's 64 KiB.
    for (int round = 0; round < 6; ++round) {
        std::string block = random_bytes(40'000 + round * 4'000, round);
        s += block + random_bytes(1'000, 100 + round) + block;
    }
    s += std::string(300'000, 'z') + text_bytes(50'000);
    return s;
}

TEST(Deflate64Decoder, DecodesWhat7zWrites) {
    TempDir dir;
    struct Case {
        const char* name;
        std::string content;
    } cases[] = {
        {"text", text_bytes(700'000)},
        {"stored blocks amid text", text_bytes(100'000) + random_bytes(300'000, 7) + text_bytes(50'000)},
        {"long distances and runs", long_distance_data()},
        {"short text", text_bytes(300)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ZipEntryData entry = deflate64_entry(dir, c.content);
        auto out = decode(entry.stream);
        ASSERT_TRUE(out.ok()) << out.error().full_text();
        EXPECT_EQ(crc_of(*out), entry.crc);
        EXPECT_TRUE(*out == c.content);
    }
}

TEST(Deflate64Decoder, GivesTheSameBytesWhateverTheReadSizes) {
    TempDir dir;
    // The cut keeps rounds 0 to 3, 372,000 bytes, and part of round 4, but not the run of 'z'.
    std::string content = long_distance_data().substr(0, 400'000) + text_bytes(100'000);
    ZipEntryData entry = deflate64_entry(dir, content);
    for (auto [in_chunk, out_piece] : {std::pair<size_t, size_t>{1, 4096}, {3, 1}, {7, 65'537}, {4096, 3'000'000}}) {
        SCOPED_TRACE(::testing::Message() << in_chunk << " / " << out_piece);
        auto out = decode(entry.stream, in_chunk, out_piece);
        ASSERT_TRUE(out.ok()) << out.error().full_text();
        EXPECT_TRUE(*out == content);
    }
}

TEST(Deflate64Decoder, RefusesTruncatedData) {
    TempDir dir;
    ZipEntryData entry = deflate64_entry(dir, text_bytes(200'000) + random_bytes(70'000, 3));
    for (size_t keep : {size_t{0}, size_t{1}, size_t{5}, entry.stream.size() / 3, entry.stream.size() - 1}) {
        SCOPED_TRACE(keep);
        auto out = decode(entry.stream.substr(0, keep));
        ASSERT_FALSE(out.ok());
        EXPECT_TRUE(out.error().is(ErrorKind::Damaged));
        EXPECT_EQ(out.error().full_text(), "the deflate64 stream is damaged: the data ends before the last block");
    }
}

TEST(Deflate64Decoder, ReportsDamageWithItsCause) {
    // Bits are read from the lowest up. 07 sets the final bit and type 3. In the second stream the
    // length is 0005, whose complement would be FFFA, not FFFB. In the third, after final bit and
    // type 1, the bits 0000001 are length code 257 (3 bytes) and 00000 is distance 1, with no
    // output yet. The explicit sizes keep the zero bytes in the strings.
    struct Case {
        std::string stream;
        const char* text;
    } cases[] = {
        {std::string("\x07", 1), "a block has the reserved type 3"},
        {std::string("\x01\x05\x00\xfb\xff", 5), "a stored block's length check does not match"},
        // Fixed codes: a match at distance 1 before any literal.
        {std::string("\x03\x02\x00", 3), "a distance reaches before the start of the data"},
    };
    for (const auto& c : cases) {
        auto out = decode(c.stream);
        ASSERT_FALSE(out.ok()) << c.text;
        EXPECT_EQ(out.error().full_text(), std::string("the deflate64 stream is damaged: ") + c.text);
    }
}

TEST(Deflate64Decoder, CorruptedStreamsFailOrDifferButNeverCrash) {
    TempDir dir;
    std::string content = long_distance_data().substr(0, 300'000);
    ZipEntryData entry = deflate64_entry(dir, content);
    int failures = 0;
    for (uint32_t i = 0; i < 200; ++i) {
        std::string broken = entry.stream;
        size_t at = (i * 2654435761u) % broken.size();
        broken[at] = static_cast<char>(broken[at] ^ (1 << (i % 8)));
        auto out = decode(broken);
        if (!out.ok()) {
            EXPECT_TRUE(out.error().is(ErrorKind::Damaged)) << out.error().full_text();
            ++failures;
        } else {
            // Unlike the BCJ2 test, this accepts unchanged output, since a flip can land in bits
            // that carry no data, such as the padding before a stored block. Wrong bytes with a
            // matching CRC fail.
            EXPECT_TRUE(crc_of(*out) != entry.crc || *out == content);
        }
    }
    // If all 200 flips decoded without an error, the check on the error kind would not have run
    // once.
    EXPECT_GT(failures, 0);
}

TEST(Deflate64Decoder, PassesOnTheInputsError) {
    TempDir dir;
    ZipEntryData entry = deflate64_entry(dir, text_bytes(300'000));
    FailingSource source(bytes_of(entry.stream), entry.stream.size() / 2);
    Deflate64Decoder decoder(source);
    auto out = read_all(decoder);
    ASSERT_FALSE(out.ok());
    EXPECT_EQ(out.error().sys_code(), EIO);
    // The decoder stays failed rather than reporting a clean end.
    std::byte b[1];
    EXPECT_FALSE(decoder.read(b).ok());
}

}  // namespace
}  // namespace vantrel
