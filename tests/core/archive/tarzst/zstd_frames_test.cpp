/*
 * Checks the zstd frame scanner and frame reader against archives made partly by the zstd command
 * and partly byte by byte. Small builders assemble magic numbers, block headers and skippable
 * frames; the fixture writes the bytes to one file, opens it as a VolumeSet and passes it to
 * scan_zstd_frames. Results are compared with the zstd library, with known offsets or with exact
 * error texts. Where decoding matters, the scanned frames go on to ZstdFrameReader over the same
 * set. The fixture holds one set at a time, so a later volumes() call replaces the earlier one.
 */
#include "core/archive/tarzst/zstd_frames.h"

#include "core/archive/storage/volume_set.h"
#include "core/archive/tarzst/zstd_frame_reader.h"
#include "support/temp_dir.h"
#include "support/test_data.h"

#include <gtest/gtest.h>
#define ZSTD_STATIC_LINKING_ONLY  // ZSTD_getFrameHeader
#include <zstd.h>

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using testing::text_data;
using testing::TempDir;

// Writes the low n bytes of v, least significant first, and drops the rest: le(300, 3) gives 2C 01
// 00. The parameter is 64 bits wide so that n may go up to 8 without shifting by the full width.
std::string le(uint64_t v, size_t n) {
    std::string out;
    for (size_t i = 0; i < n; ++i) out += static_cast<char>(v >> (8 * i));
    return out;
}

// In file order the bytes are 28 B5 2F FD, so the literal "\x28\xb5\x2f" used below is a magic
// number cut one byte short.
const std::string magic = le(0xFD2FB528, 4);

// The result is 8 bytes longer than its content: four of magic, four of length. Offsets in the
// tests rely on that, as with the 15 bytes of skippable("skip me").
std::string skippable(std::string_view content) { return le(0x184D2A53, 4) + le(content.size(), 4) + std::string(content); }

// A block header: size, type (0 raw, 1 RLE, 2 compressed, 3 reserved), last flag.
std::string block(uint32_t size, unsigned type, bool last) { return le((size << 3) | (type << 1) | last, 3); }

// A frame of one raw block holding "abc"; `header` follows the magic.
std::string raw_frame(const std::string& header) { return magic + header + block(3, 0, true) + "abc"; }

// Takes the offset in bytes but stores it in bits, so a test can add a few bits to leave the byte
// boundary. The block number is that of the frame at the offset.
Resume resume_at(uint64_t offset, uint64_t block_number, StreamKind kind = StreamKind::Zstd) {
    StreamPoint point;
    point.kind = kind;
    point.block = block_number;
    return Resume{0, 0, offset * 8, 0, point};
}

class ZstdFramesTest : public ::testing::Test {
protected:
    TempDir dir;
    // Keeps the opened set alive for the references that volumes() returns; optional because there
    // is none until the first call.
    std::optional<VolumeSet> set;

    // Makes the bytes a single volume starting at 0. The reference stays good only until the next
    // call, which overwrites the file and replaces the set. Failure is reported with EXPECT
    // because ASSERT cannot be used in a function that returns a value.
    const VolumeSet& volumes(std::string_view bytes) {
        fs::path path = dir / "archive.zst";
        testing::write_file(path, bytes);
        Result<VolumeSet> opened = open_volume_set(VolumeList{Volume{path, 0, bytes.size()}}, ArchiveUse::Read);
        EXPECT_TRUE(opened) << opened.error().full_text();
        set.emplace(std::move(*opened));
        return *set;
    }

    // Each call writes, compresses and reads back before it returns, so several calls may stand in
    // one expression although they share the files "in" and "out".
    std::string zstd(std::string_view data, const std::string& options) {
        testing::write_file(dir / "in", data);
        std::string command = "zstd -q -f " + options + " -c " + (dir / "in").string() + " > " + (dir / "out").string();
        EXPECT_EQ(testing::run_command(command), 0) << command;
        return testing::read_file(dir / "out");
    }

    // Folds success and failure into one string, so that a table of cases can hold either outcome
    // in the same column.
    std::string scan_text(std::string_view bytes, const std::optional<Resume>& resume = std::nullopt) {
        Result<ZstdFrames> r = scan_zstd_frames(volumes(bytes), resume);
        if (!r) return r.error().full_text();
        return "frames " + std::to_string(r->frames.size());
    }
};

TEST_F(ZstdFramesTest, FindsEveryFrameAsTheLibrarySeesItAndDecodesEachAlone) {
    // The empty string still makes a frame of its own, so it needs a place in parts; parts lists
    // the contents in archive order to match the frame index.
    std::string a = text_data(700'000, 1), b = text_data(5000, 2), c = text_data(300'000, 3);
    std::vector<std::string> parts = {a, b, "", c};
    std::string archive = skippable("skip me") + zstd(a, "-3") + zstd(b, "--no-check") + skippable("") +
                          zstd("", "") + zstd(c, "-1 --no-check") + skippable(std::string(100, 'x'));
    const VolumeSet& set = volumes(archive);
    Result<ZstdFrames> scanned = scan_zstd_frames(set, std::nullopt);
    ASSERT_TRUE(scanned) << scanned.error().full_text();
    ASSERT_EQ(scanned->frames.size(), 4u);
    EXPECT_EQ(scanned->first_frame, 0u);
    // The first skippable frame takes 4 + 4 + 7 = 15 bytes, and skippable frames are not listed.
    EXPECT_EQ(scanned->frames[0].start, 15u);

    for (size_t i = 0; i < scanned->frames.size(); ++i) {
        SCOPED_TRACE(i);
        const ZstdFrame& frame = scanned->frames[i];
        const char* at = archive.data() + frame.start;
        size_t left = archive.size() - frame.start;
        // The end is exclusive, and the library's size runs from the magic through the checksum if
        // there is one, so the difference must match exactly.
        EXPECT_EQ(frame.end - frame.start, ZSTD_findFrameCompressedSize(at, left));
        ZSTD_frameHeader header;
        // Zero means the header was read in full; a positive result would be the number of bytes
        // the library still wants.
        ASSERT_EQ(ZSTD_getFrameHeader(&header, at, left), 0u);
        EXPECT_EQ(frame.window, header.windowSize);
        EXPECT_EQ(frame.has_checksum, header.checksumFlag != 0);
        EXPECT_FALSE(frame.has_dictionary);

        // A list with just this frame shows that it decodes without its neighbours. The buffer is
        // smaller than the 700,000 and 300,000 byte parts, so those take several reads, and a read
        // of 0 marks the end.
        ZstdFrameReader reader({frame}, 0, set);
        std::string decoded;
        std::vector<std::byte> buf(100'000);
        for (;;) {
            Result<size_t> got = reader.read(buf);
            ASSERT_TRUE(got) << got.error().full_text();
            if (*got == 0) break;
            decoded.append(reinterpret_cast<const char*>(buf.data()), *got);
        }
        EXPECT_EQ(decoded, parts[i]);
    }
}

TEST_F(ZstdFramesTest, RefusesBrokenAndUnsupportedFramesWithTheirReasons) {
    std::string ctx = "reading the zstd stream's structure: ";
    // Four bytes of magic, two of header, three of block header and three of data make 12, which
    // is why junk appended to it is reported at offset 12.
    std::string good = raw_frame("\x20\x03");  // single segment, 1-byte content size
    // Descriptor 0x24 adds the checksum flag to 0x20, yet no checksum bytes follow the block.
    std::string checked = magic + "\x24\x03" + block(3, 0, true) + "abc";
    // The scan reads structure only, so declared sizes need not match the three data bytes. For
    // windows, the upper five bits of the byte are an exponent over 1 KiB: 0xA8 gives 21, so 2^31
    // bytes, and 0xA0 gives 20, so 2^30, which is still accepted. Descriptor 0xE0 has no window
    // byte; its 8-byte content size, 5,000,000,000, serves as the window. Strings with zero bytes
    // are given an explicit length, or they would end at the first one.
    const std::pair<std::string, std::string> cases[] = {
        {good, "frames 1"},
        {good + "\x28\xb5\x2f", ctx + "the archive ends 3 bytes into a zstd frame header; it is truncated"},
        {skippable("ab") + good, "frames 1"},
        {le(0x184D2A50, 4) + le(10, 4) + "abc", ctx + "a skippable zstd frame says it holds 10 bytes, more than the archive has; it is truncated"},
        {skippable("only"), ctx + "the archive holds no zstd frame"},
        {good + "nope", ctx + "the bytes at offset 12 are not a zstd frame header; the archive is damaged"},
        {raw_frame("\x28\x03"), ctx + "a zstd frame header sets a reserved bit; the archive is damaged"},
        {raw_frame("\x30\x03"), ctx + "a zstd frame header sets a reserved bit; the archive is damaged"},
        {magic + "\x20\x03" + block(3, 3, true) + "abc", ctx + "a zstd frame uses a reserved block type; the archive is damaged"},
        {magic + "\x20\x05" + block(5, 1, true) + "a", "frames 1"},  // RLE: one byte whatever the size
        {magic + "\x20\x03" + block(300, 0, true) + "abc", ctx + "a zstd block says it holds 300 bytes, more than the archive has; it is truncated"},
        {checked, ctx + "the archive ends before a zstd frame's checksum; it is truncated"},
        {magic, ctx + "the archive ends inside a zstd frame header; it is truncated"},
        {magic + std::string(1, '\0'), ctx + "the archive ends inside a zstd frame header; it is truncated"},
        {raw_frame(std::string("\x23\0\0\0\0\x03", 6)), "frames 1"},  // dictionary ID 0 in 4 bytes
        {raw_frame(std::string("\x23\x07\0\0\0\x03", 6)),
         "a frame of the archive needs the zstd dictionary 7, and dictionaries are not supported"},
        {raw_frame(std::string("\x00\xa8", 2)),  // window exponent 21: 2 GiB
         "a frame of the archive needs a 2.1 GB window, beyond the 1.1 GB limit, so it cannot be decoded here. "
         "Recompress it without --long, or extract it with another program"},
        {raw_frame(std::string("\x00\xa0", 2)), "frames 1"},  // 1 GiB
        {raw_frame("\xe0" + le(5'000'000'000, 8)),
         "a frame of the archive needs a 5.0 GB window, beyond the 1.1 GB limit, so it cannot be decoded here. "
         "Recompress it without --long, or extract it with another program"},
    };
    for (const auto& [bytes, expected] : cases) {
        SCOPED_TRACE(expected);
        EXPECT_EQ(scan_text(bytes), expected);
    }
    // The table compares only text, so the error kind is checked here, with a dictionary ID stored
    // in one byte instead of four.
    Result<ZstdFrames> dictionary = scan_zstd_frames(volumes(raw_frame(std::string("\x21\x07\x03", 3))), std::nullopt);
    ASSERT_FALSE(dictionary);
    EXPECT_TRUE(dictionary.error().is(ErrorKind::Unsupported));
}

// The input is only 50,000 bytes, so the refusal must come from the window the header declares and
// not from the amount of data.
TEST_F(ZstdFramesTest, RefusesAWindowMadeWithLong31) {
    // Through a pipe the size is unknown, so the frame keeps the 2 GiB window.
    testing::write_file(dir / "in", text_data(50'000, 9));
    std::string command = "zstd -q --long=31 -c < " + (dir / "in").string() + " > " + (dir / "out").string();
    ASSERT_EQ(testing::run_command(command), 0);
    Result<ZstdFrames> r = scan_zstd_frames(volumes(testing::read_file(dir / "out")), std::nullopt);
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().is(ErrorKind::Unsupported));
    EXPECT_EQ(r.error().full_text(),
              "a frame of the archive needs a 2.1 GB window, beyond the 1.1 GB limit, so it cannot be decoded here. "
              "Recompress it without --long, or extract it with another program");
}

// A scan that resumes must not look at anything before its point, must keep offsets counted from
// the start of the archive, and must number frames on from the point's block.
TEST_F(ZstdFramesTest, StartsAtTheResumePointsFrame) {
    std::string first = zstd(text_data(20'000, 1), ""), second = zstd(text_data(20'000, 2), ""),
                third = zstd(text_data(20'000, 3), "");
    std::string archive = first + skippable("between") + second + third;
    // skippable("between") takes 8 + 7 = 15 bytes.
    uint64_t second_start = first.size() + 15;
    // Bytes before the point may be released already.
    std::string released = std::string(second_start, '\0') + archive.substr(second_start);

    Result<ZstdFrames> scanned = scan_zstd_frames(volumes(released), resume_at(second_start, 4));
    ASSERT_TRUE(scanned) << scanned.error().full_text();
    ASSERT_EQ(scanned->frames.size(), 2u);
    // The number comes from the resume point, not from counting: only two frames were seen, and
    // the first of them is number 4.
    EXPECT_EQ(scanned->first_frame, 4u);
    EXPECT_EQ(scanned->frames[0].start, second_start);
    EXPECT_EQ(scanned->frames[1].end, archive.size());

    Resume off_bit = resume_at(second_start, 1);
    off_bit.bit += 3;
    Resume no_stream = resume_at(second_start, 1);
    no_stream.stream.reset();
    // first.size() is the start of a skippable frame, which a scan passes over in mid-archive but
    // does not accept as a resume point. The last two cases tell one byte past the end from
    // exactly at the end, where the position is valid but no frame follows.
    const std::pair<Resume, std::string> cases[] = {
        {resume_at(first.size(), 1),
         "reading the zstd stream's structure: the journal's resume point does not name a zstd frame header; the "
         "archive will not be modified"},
        {resume_at(second_start + 1, 1),
         "reading the zstd stream's structure: the journal's resume point does not name a zstd frame header; the "
         "archive will not be modified"},
        {off_bit, "the journal's resume point is not on a zstd frame boundary; the archive will not be modified"},
        {resume_at(second_start, 1, StreamKind::Xz),
         "the journal's resume point belongs to an xz block of a tar, not this archive's"},
        {no_stream, "the journal's resume point does not belong to a compressed tar"},
        {resume_at(archive.size() + 1, 1),
         "reading the zstd stream's structure: the journal's resume point is past the end of the archive"},
        {resume_at(archive.size(), 1),
         "reading the zstd stream's structure: the archive holds no zstd frame from the journal's resume point; it "
         "will not be modified"},
    };
    for (const auto& [resume, expected] : cases) {
        SCOPED_TRACE(expected);
        EXPECT_EQ(scan_text(archive, resume), expected);
    }
}

TEST_F(ZstdFramesTest, ReaderNamesTheFrameThatFailsItsChecksum) {
    std::string first = zstd(text_data(30'000, 1), ""), second = zstd(text_data(30'000, 2), "");
    std::string broken = first + second;
    // Only a checksum bit changes, so the frame's structure stays whole and the scan still
    // succeeds; decoding is what must notice.
    broken[broken.size() - 1] ^= 0x40;  // the second frame's content checksum
    const VolumeSet& set = volumes(broken);
    Result<ZstdFrames> scanned = scan_zstd_frames(set, std::nullopt);
    ASSERT_TRUE(scanned) << scanned.error().full_text();
    // The sizes cover a buffer larger than both frames together, one that holds exactly one frame,
    // and one that does not divide 30,000 and so does not line up with the frame boundary.
    for (size_t size : {size_t{1} << 20, size_t{30'000}, size_t{7}}) {
        SCOPED_TRACE(size);
        // The first frame is given number 2, so the failing one at index 1 is number 3, which the
        // message counts from one as "zstd frame 4".
        ZstdFrameReader reader(scanned->frames, 2, set);
        std::vector<std::byte> buf(size);
        size_t total = 0;
        Result<size_t> got = size_t{0};
        while ((got = reader.read(buf)) && *got > 0) total += *got;
        ASSERT_FALSE(got);
        // The failing read adds nothing to total, so these bounds say that the whole first frame
        // was delivered and that the error came before the second was handed out in full.
        EXPECT_LT(total, 60'000u);
        EXPECT_GE(total, 30'000u);
        EXPECT_EQ(reader.index(), 1u);  // the first frame is done, the second never is
        EXPECT_NE(got.error().full_text().find("zstd frame 4; the archive is damaged: "), std::string::npos)
            << got.error().full_text();
        EXPECT_NE(got.error().full_text().find("checksum"), std::string::npos) << got.error().full_text();
    }
}

}  // namespace
}  // namespace vantrel
