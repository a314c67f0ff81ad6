/*
 * Compresses numbered lines with `gzip -n`, opens the result as a one-volume set and inflates the
 * raw deflate data between gzip's header and trailer. One pass from the first bit collects the
 * block boundaries with their windows and output offsets, and each is then used as a new start
 * whose output must equal the rest of the original. Other decodes check how a missing window, an
 * early end and a start past the file fail.
 */
#include "core/archive/targz/deflate_decoder.h"

#include "core/archive/storage/volume_set.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <vector>

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// `output` counts the bytes decompressed before the boundary, so a restart there must give the
// original from that index on.
struct Boundary {
    uint64_t bit;
    std::vector<uint8_t> window;
    size_t output;
};

// Raw deflate data inside a file (as in a ZIP entry): the deflate data of a
// `gzip -n` member, which begins at byte 10 and is followed by 8 trailer bytes.
class DeflateDecoderTest : public ::testing::Test {
protected:
    TempDir dir;
    std::string original;
    uint64_t data_start = 10, data_end = 0;
    VolumeSet set;

    void SetUp() override {
        // Lines are about 11 bytes long, so some 55,000 are made and `i * 7919` stays near 435
        // million, within int.
        for (int i = 0; original.size() < 600'000; ++i) original += "line " + std::to_string(i * 7919 % 100003) + "\n";
        testing::write_file(dir / "in", original);
        ASSERT_EQ(testing::run_command("gzip -n -9 -c " + (dir / "in").string() + " > " + (dir / "in.gz").string()), 0);
        uint64_t size = fs::file_size(dir / "in.gz");
        data_end = size - 8;
        set = std::move(open_volume_set(VolumeList{Volume{dir / "in.gz", 0, size}}, ArchiveUse::Read).value());
    }

    // Decodes from `bit` with `window` until the stream ends or fails.
    Result<std::string> decode(uint64_t bit, uint64_t end, std::span<const uint8_t> window,
                               std::vector<Boundary>* boundaries = nullptr) {
        DeflateDecoder decoder = VT_TRY(start_deflate(open_volume_reader(set), bit, end, window));
        std::string out;
        std::vector<std::byte> buf(200'000);
        // An empty buffer gives 0 before the stream has ended, so the loop asks ended() and does
        // not take 0 as the end.
        EXPECT_EQ(decoder.inflate_step(std::span<std::byte>()).value(), 0u);
        while (!decoder.ended()) {
            size_t n = VT_TRY(decoder.inflate_step(buf));
            out.append(reinterpret_cast<const char*>(buf.data()), n);
            // This comes after the append, so out.size() already counts the bytes that lead up to
            // the boundary.
            if (boundaries && decoder.at_block_boundary())
                boundaries->push_back(Boundary{decoder.bit_position(), VT_TRY(decoder.window()), out.size()});
        }
        EXPECT_EQ(decoder.inflate_step(buf).value(), 0u);
        // The stream ends inside its last byte: the trailer follows.
        EXPECT_EQ(decoder.next_byte() - (decoder.data_type() / 8) % 8, data_end);
        return out;
    }
};

TEST_F(DeflateDecoderTest, RestartsAtBlockBoundariesWithTheirWindows) {
    std::vector<Boundary> boundaries;
    Result<std::string> full = decode(data_start * 8, data_end, {}, &boundaries);
    ASSERT_TRUE(full) << full.error().full_text();
    ASSERT_TRUE(*full == original);
    ASSERT_GE(boundaries.size(), 2u);
    for (const Boundary& b : boundaries) {
        SCOPED_TRACE(b.bit);
        Result<std::string> rest = decode(b.bit, data_end, b.window);
        ASSERT_TRUE(rest) << rest.error().full_text();
        EXPECT_TRUE(*rest == std::string_view(original).substr(b.output));
    }

    // Without its window the restart cannot resolve back references.
    Result<std::string> no_window = decode(boundaries[0].bit, data_end, {});
    ASSERT_FALSE(no_window);
    EXPECT_TRUE(no_window.error().full_text().starts_with("its compressed data is damaged (")) << no_window.error().full_text();
}

TEST_F(DeflateDecoderTest, StopsAtTheEndItWasGiven) {
    // The file still holds the 1000 bytes left out; the decoder must respect the end it was given
    // and not read on.
    Result<std::string> cut = decode(data_start * 8, data_end - 1000, {});
    ASSERT_FALSE(cut);
    EXPECT_EQ(cut.error().full_text(), "its compressed data ends early");

    // The start is 3 bits past the file's last byte, so a read fails, which is reported
    // differently from data that ends early.
    Result<std::string> outside = decode((set.list()[0].size) * 8 + 3, data_end, {});
    ASSERT_FALSE(outside);
    EXPECT_EQ(outside.error().full_text(), "reading the archive: failed to fill whole buffer");
}

}  // namespace
}  // namespace vantrel
