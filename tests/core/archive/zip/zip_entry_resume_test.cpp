/*
 * Checks that decoding one ZIP entry can start again at a bit position inside its data and yield
 * the rest of the file. A helper packs a file and takes the entry's stored range from a normal
 * plan; the tests then open decoders on that range at chosen bits and read them to the end or to
 * an error.
 */
#include "core/archive/zip/zip_entry_resume.h"

#include "core/archive/classifier.h"

#include "zip_fixtures.h"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using namespace zip_fixtures;

struct OneEntry {
    std::shared_ptr<VolumeSet> set;
    StoredRange range;
    std::string plain;
};

// A ZIP of one file made with `zip level`: half random, half text.
OneEntry make_one_entry(const testing::TempDir& dir, const char* level) {
    // 1500000 random bytes are followed by 2688895 bytes of numbers, so the plain file spans
    // several of the 1 MiB reads below.
    run_in(dir.path(), std::string("(head -c 1500000 /dev/urandom; seq 1 400000) > big.bin && zip -q ") + level +
                           " a.zip big.bin");
    OneEntry out;
    out.plain = testing::read_file(dir / "big.bin");
    out.set = std::make_shared<VolumeSet>(discovered_set(dir / "a.zip"));
    auto opened = open_archive_plan(out.set, OpenHints{}, std::nullopt);
    EXPECT_TRUE(opened);
    auto range = opened->reader->stored_range(opened->parts.at(0));
    // EXPECT rather than ASSERT, which cannot be used in a function that returns a value.
    EXPECT_TRUE(range && *range);
    out.range = **range;
    return out;
}

std::string read_rest(EntryDecoder& decoder) {
    std::string out;
    std::vector<std::byte> buf(1 << 20);
    for (;;) {
        auto n = read_entry_data(decoder, buf);
        EXPECT_TRUE(n) << n.error().full_text();
        if (!n || *n == 0) return out;
        out.append(reinterpret_cast<const char*>(buf.data()), *n);
    }
}

TEST(ZipEntryResumeTest, PointsOutsideTheDataOrInsideAStoredByteAreRefused) {
    testing::TempDir dir;
    OneEntry e = make_one_entry(dir, "-0");
    const StoredRange& r = e.range;
    const struct {
        // Counted in bits from the start of the volume set, like range.start * 8, not from the
        // start of the entry.
        uint64_t bit;
        const char* error;
    } cases[] = {
        {r.start * 8 - 8, "the journal's resume point lies outside the file's data"},
        {(r.start + r.size) * 8 + 8, "the journal's resume point lies outside the file's data"},
        {r.start * 8 + 4, "the journal's resume point lies inside a byte of stored data"},
    };
    for (const auto& c : cases) {
        auto decoder = resume_entry_decoder(open_volume_reader(*e.set), r, c.bit, {});
        ASSERT_FALSE(decoder);
        EXPECT_EQ(decoder.error().full_text(), c.error);
    }
    // The exact end is a valid point with nothing left to read; one byte further was refused
    // above.
    auto at_end = resume_entry_decoder(open_volume_reader(*e.set), r, (r.start + r.size) * 8, {});
    ASSERT_TRUE(at_end);
    EXPECT_EQ(read_rest(*at_end), "");
    auto middle = resume_entry_decoder(open_volume_reader(*e.set), r, (r.start + 1000) * 8, {});
    ASSERT_TRUE(middle);
    EXPECT_EQ(read_rest(*middle), e.plain.substr(1000));
}

TEST(ZipEntryResumeTest, DeflateResumesAtABoundaryInsideAByteWithTheWindow) {
    testing::TempDir dir;
    OneEntry e = make_one_entry(dir, "-6");
    ASSERT_TRUE(e.range.deflated);
    auto decoder = resume_entry_decoder(open_volume_reader(*e.set), e.range, e.range.start * 8, {});
    ASSERT_TRUE(decoder);
    std::string head;
    std::optional<uint64_t> point;
    std::vector<std::byte> buf(1 << 20);
    while (!point) {
        auto n = read_entry_data(*decoder, buf);
        ASSERT_TRUE(n && *n != 0);
        head.append(reinterpret_cast<const char*>(buf.data()), *n);
        auto bit = entry_resume_bit(*decoder);
        // The point must fall inside a byte and past 1600000 bytes of output. That is 100000 bytes
        // into the text, so the 32768-byte window taken below holds text alone.
        if (bit && *bit % 8 != 0 && head.size() > 1600000) point = bit;
    }
    // Deflate can refer back up to 32768 bytes, so the resumed decoder needs that much of the
    // output before the point.
    const std::string window = head.substr(head.size() - 32768);
    auto resumed = resume_entry_decoder(open_volume_reader(*e.set), e.range, *point,
                                        std::span(reinterpret_cast<const uint8_t*>(window.data()), window.size()));
    ASSERT_TRUE(resumed) << resumed.error().full_text();
    EXPECT_EQ(head + read_rest(*resumed), e.plain);
}

TEST(ZipEntryResumeTest, DeflateDataCutShortEndsEarly) {
    testing::TempDir dir;
    OneEntry e = make_one_entry(dir, "-6");
    StoredRange cut = e.range;
    // The archive itself stays whole; the shorter range alone makes the decoder run out of input.
    cut.size -= 100;
    auto decoder = resume_entry_decoder(open_volume_reader(*e.set), cut, cut.start * 8, {});
    ASSERT_TRUE(decoder);
    std::vector<std::byte> buf(1 << 20);
    for (;;) {
        auto n = read_entry_data(*decoder, buf);
        if (!n) {
            EXPECT_EQ(n.error().full_text(), "its compressed data ends early");
            return;
        }
        ASSERT_NE(*n, 0u) << "the cut stream ended cleanly";
    }
}

}  // namespace
}  // namespace vantrel
