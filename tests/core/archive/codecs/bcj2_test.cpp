/*
 * Packs sample data with the 7z command, takes the four BCJ2 streams out of the archive and checks
 * that Bcj2Decoder rebuilds the sample from them. Each test starts from bcj2_streams, then decodes
 * the result as it is, in other read sizes, or after cutting, altering or failing a stream. The
 * machine must have 7z, /bin/ls and the x86-64 libc.
 */
#include "core/archive/codecs/bcj2.h"

#include "codec_fixtures.h"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

using namespace vantrel::testing;

// The four BCJ2 inputs of `7z a -m0=BCJ2 -m1=Copy -m2=Copy -m3=Copy`: the
// main, call and jump streams pass through Copy coders, the range-coded one
// is packed directly.
struct Bcj2Streams {
    std::array<std::string, 4> inputs;
    uint64_t size = 0;
};

Bcj2Streams bcj2_streams(const TempDir& dir, const std::string& content) {
    write_file(dir / "file", content);
    // 7z updates an archive that already exists, so the old one goes first and a test can call
    // this in a loop.
    std::filesystem::remove(dir / "x.7z");
    EXPECT_EQ(run_command("cd " + shell_quote(dir.path()) +
                          " && 7z a -t7z -m0=BCJ2 -m1=Copy -m2=Copy -m3=Copy -mb0s0:1 -mb0s1:2 -mb0s2:3 -mhc=off"
                          " x.7z file >/dev/null"),
              0);
    SevenZipBlock block = read_single_block(dir / "x.7z");
    std::vector<uint64_t> first_input;
    uint64_t inputs = 0;
    size_t bcj2 = block.coders.size();
    for (size_t i = 0; i < block.coders.size(); ++i) {
        // Inputs are numbered through all coders in turn: with BCJ2 first and three Copy coders
        // after it, first_input becomes 0, 4, 5, 6.
        first_input.push_back(inputs);
        inputs += block.coders[i].inputs;
        if (block.coders[i].id == std::string("\x03\x03\x01\x1b", 4)) bcj2 = i;
    }
    EXPECT_LT(bcj2, block.coders.size());
    auto packed_as = [&](uint64_t input) -> std::string {
        for (size_t k = 0; k < block.packed_inputs.size(); ++k)
            if (block.packed_inputs[k] == input) return block.packed[k];
        return {};
    };
    // A BCJ2 input is packed itself or fed by a Copy coder whose input is.
    auto packed_for = [&](uint64_t input) -> std::string {
        // The output number doubles as a coder index, because read_single_block refuses coders
        // with several outputs. In the order above, the pair (1, 2) leads to first_input[2] = 5,
        // and packed_as(5) finds the bytes.
        for (auto [in, out] : block.bind_pairs)
            if (in == input) return packed_as(first_input[out]);
        return packed_as(input);
    };
    Bcj2Streams s;
    for (unsigned j = 0; j < 4; ++j) s.inputs[j] = packed_for(first_input[bcj2] + j);
    s.size = block.unpack_sizes[bcj2];
    return s;
}

// The sources are built on spans over the strings in s, so s must outlive the decoding.
Result<std::string> decode(const Bcj2Streams& s, size_t in_chunk = SIZE_MAX, size_t out_piece = 1 << 16) {
    ChunkedSource main(bytes_of(s.inputs[0]), in_chunk), call(bytes_of(s.inputs[1]), in_chunk),
        jump(bytes_of(s.inputs[2]), in_chunk), range(bytes_of(s.inputs[3]), in_chunk);
    Bcj2Decoder decoder(main, call, jump, range, s.size);
    return read_all(decoder, out_piece);
}

std::string x86_code() {
    std::string s = read_file("/bin/ls");
    std::string libc = read_file("/lib/x86_64-linux-gnu/libc.so.6");
    return s + libc.substr(0, 1'500'000);
}

TEST(Bcj2Decoder, DecodesWhat7zWrites) {
    TempDir dir;
    std::string code = x86_code();
    // The last two samples end in a call opcode, so the data stops where its four-byte operand
    // would follow.
    struct Case {
        const char* name;
        std::string content;
    } cases[] = {
        {"x86 code", code},
        {"text", text_bytes(100'000)},
        {"opcode bytes at the end", code.substr(0, 5000) + "\x0f\x85\xe8"},
        {"one call byte", "\xe8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bcj2Streams streams = bcj2_streams(dir, c.content);
        ASSERT_EQ(streams.size, c.content.size());
        auto out = decode(streams);
        ASSERT_TRUE(out.ok()) << out.error().full_text();
        EXPECT_TRUE(*out == c.content);
    }
}

TEST(Bcj2Decoder, GivesTheSameBytesWhateverTheReadSizes) {
    TempDir dir;
    std::string code = x86_code().substr(0, 400'000);
    Bcj2Streams streams = bcj2_streams(dir, code);
    // With no call targets, the read sizes below would leave the call stream untested.
    ASSERT_FALSE(streams.inputs[1].empty());
    for (auto [in_chunk, out_piece] : {std::pair<size_t, size_t>{1, 4096}, {3, 1}, {2, 3}, {1 << 20, 3'000'000}}) {
        SCOPED_TRACE(::testing::Message() << in_chunk << " / " << out_piece);
        auto out = decode(streams, in_chunk, out_piece);
        ASSERT_TRUE(out.ok()) << out.error().full_text();
        EXPECT_TRUE(*out == code);
    }
}

TEST(Bcj2Decoder, ReportsStreamsThatEndEarlyOrStartWrong) {
    TempDir dir;
    Bcj2Streams streams = bcj2_streams(dir, x86_code().substr(0, 300'000));
    const char* names[] = {"main", "call", "jump", "range-coded"};
    for (unsigned j = 0; j < 4; ++j) {
        Bcj2Streams cut = streams;
        // The range-coded stream keeps 3 bytes, fewer than the 5 its decoder needs to start.
        cut.inputs[j].resize(j == 3 ? 3 : cut.inputs[j].size() / 2);
        auto out = decode(cut);
        ASSERT_FALSE(out.ok()) << names[j];
        EXPECT_TRUE(out.error().is(ErrorKind::Damaged));
        EXPECT_EQ(out.error().full_text(), fmt::format("the BCJ2 stream is damaged: the {} stream ends early", names[j]));
    }
    Bcj2Streams bad = streams;
    bad.inputs[3][0] = 1;
    auto out = decode(bad);
    ASSERT_FALSE(out.ok());
    EXPECT_EQ(out.error().full_text(), "the BCJ2 stream is damaged: its range coder does not start as it must");
}

TEST(Bcj2Decoder, CorruptedStreamsFailOrDifferButNeverCrash) {
    TempDir dir;
    std::string code = x86_code().substr(0, 200'000);
    Bcj2Streams streams = bcj2_streams(dir, code);
    for (uint32_t i = 0; i < 60; ++i) {
        Bcj2Streams broken = streams;
        std::string& s = broken.inputs[1 + i % 3];
        // The product wraps at 32 bits and scatters the offsets. For a 1,005-byte stream, i = 1
        // gives 2654435761 % 1000 = 761; i = 2 takes the range-coded stream, where 1013904226 %
        // 1000 + 5 = 231 stays clear of the 5 starting bytes. Streams must be longer than 5 bytes
        // for the divisor to hold.
        size_t at = (i % 3 == 2 ? 5 : 0) + (i * 2654435761u) % (s.size() - 5);
        s[at] = static_cast<char>(s[at] ^ (1 << (i % 8)));
        auto out = decode(broken);
        if (out.ok()) EXPECT_NE(*out, code);
        else EXPECT_TRUE(out.error().is(ErrorKind::Damaged)) << out.error().full_text();
    }
}

TEST(Bcj2Decoder, PassesOnTheInputsError) {
    TempDir dir;
    Bcj2Streams streams = bcj2_streams(dir, x86_code().substr(0, 300'000));
    MemorySource call(bytes_of(streams.inputs[1])), jump(bytes_of(streams.inputs[2])), range(bytes_of(streams.inputs[3]));
    // After its good bytes this source returns an error, not a zero-length read, so EIO must come
    // out instead of the damage reported for a stream that ends early.
    FailingSource main(bytes_of(streams.inputs[0]), 100'000);
    Bcj2Decoder decoder(main, call, jump, range, streams.size);
    auto out = read_all(decoder);
    ASSERT_FALSE(out.ok());
    EXPECT_EQ(out.error().sys_code(), EIO);
}

}  // namespace
}  // namespace vantrel
