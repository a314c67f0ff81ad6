// Chunks coded apart join into one deflate stream that zlib reads whole and
// to its last byte, however each chunk's last code falls within its byte:
// inputs of no, one and several chunks, ending on a chunk boundary or just
// past one, coded to stored, fixed or dynamic blocks, at each level kind, and
// never longer than the bound given for them.
#include "pack/parallel_deflate.h"
#include "tests/support/test_data.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>

namespace vantrel::testing {
namespace {

struct Inflated {
    std::string bytes;
    bool ended_at_last_byte = false;
};

Inflated inflate_raw(const std::string& coded) {
    z_stream z{};
    EXPECT_EQ(inflateInit2(&z, -15), Z_OK);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(coded.data()));
    z.avail_in = static_cast<uInt>(coded.size());
    Inflated out;
    std::string buffer(1 << 16, '\0');
    int ret = Z_OK;
    while (ret == Z_OK) {
        z.next_out = reinterpret_cast<Bytef*>(buffer.data());
        z.avail_out = static_cast<uInt>(buffer.size());
        ret = inflate(&z, Z_NO_FLUSH);
        out.bytes.append(buffer.data(), buffer.size() - z.avail_out);
    }
    out.ended_at_last_byte = ret == Z_STREAM_END && z.avail_in == 0;
    inflateEnd(&z);
    return out;
}

std::string code(const std::string& input, int level, size_t piece) {
    std::string coded;
    ParallelDeflate deflate(level, [&](std::span<std::byte> bytes) {
        coded.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        return ok_status();
    });
    auto bytes = std::as_bytes(std::span(input));
    for (size_t at = 0; at < bytes.size(); at += piece) EXPECT_TRUE(deflate.write(bytes.subspan(at, std::min(piece, bytes.size() - at))));
    EXPECT_TRUE(deflate.finish());
    return coded;
}

TEST(ParallelDeflate, ChunksJoinIntoOneStreamReadToItsEnd) {
    constexpr size_t chunk = deflate_chunk_size;
    std::mt19937_64 random(11);
    std::string noise(chunk * 5 / 2, '\0');
    for (char& c : noise) c = static_cast<char>(random());
    struct Case {
        std::string what;
        std::string input;
    };
    std::vector<Case> cases = {
        {"nothing", ""},
        {"one byte", "a"},
        {"exactly one chunk", text_data(chunk, 1)},
        {"exactly three chunks", text_data(3 * chunk, 2)},
        {"noise, stored even when compressing", noise},
        {"zeros, tiny blocks", std::string(5 * chunk + 17, '\0')},
        {"text, noise, zeros", text_data(chunk + 3, 3) + noise + std::string(chunk, '\0')},
    };
    // Each seed ends the first chunk's last code at another bit of its byte.
    for (uint64_t seed = 10; seed < 26; ++seed) cases.push_back({"two chunks and a little, seed " + std::to_string(seed),
                                                                 text_data(2 * chunk + 100, seed)});
    for (int level : {0, 1, 6, 9}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what + " at level " + std::to_string(level));
            const std::string coded = code(c.input, level, 77777);
            const Inflated back = inflate_raw(coded);
            EXPECT_TRUE(back.ended_at_last_byte);
            EXPECT_TRUE(back.bytes == c.input) << back.bytes.size() << " bytes back of " << c.input.size();
            EXPECT_EQ(code(c.input, level, c.input.size() + 1), coded) << "the bytes depend on how the input was written";
            // What a ZIP entry without ZIP64 relies on to stay below the 32-bit mark.
            EXPECT_LE(coded.size(), deflate_bound(c.input.size(), level).value());
        }
    }
}

}  // namespace
}  // namespace vantrel::testing
