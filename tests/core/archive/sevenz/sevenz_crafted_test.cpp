// Hand-made 7z archives for layouts 7-Zip never writes: each case changes
// one thing of a small archive holding "hello" under a Copy coder.
#include "core/archive/sevenz/sevenz_plan.h"
#include "core/out_of_memory.h"

#include "tests/core/archive/sevenz/sevenz_bytes.h"

#include <gtest/gtest.h>
#include <lz4frame.h>
#include <zlib.h>
#include <zstd.h>

#include <filesystem>
#include <limits>

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using namespace vantrel::testing;

// The parts of the small archive a case may change.
struct Recipe {
    std::string content = "hello";         // the file's data
    std::string packed = "hello";          // the block's packed stream
    // Counted from the end of the 32-byte start header, so 0 puts the packed stream at byte 32 of
    // the archive.
    uint64_t pack_pos = 0;
    std::vector<uint64_t> pack_sizes = {};  // empty: the packed stream's size
    std::string coder = std::string("\x01\x00", 2);  // id size 1, Copy
    int folders = 1;
    // 05 opens the file list; the file count, the property records and a closing zero follow. A
    // case that raises `folders` has to replace this too, because header_bytes() gives each block
    // one file.
    std::string files = "\x05" + number(1) + names_record({"a.txt"}) + std::string(1, '\0');
    bool header_first = false;  // the header before the packed data
    std::optional<std::string> header;  // replaces the whole header

    // Writes the records in 7z order: 01 header, 04 streams, 06 packed streams with position,
    // count and sizes (09), 07 blocks with their coders (0B) and decoded sizes (0C), 08 the files
    // inside the blocks, then the file list. The fields are not checked against each other, so a
    // contradiction in the recipe reaches the parser as given.
    std::string header_bytes() const {
        if (header) return *header;
        std::vector<uint64_t> sizes = pack_sizes.empty() ? std::vector<uint64_t>{packed.size()} : pack_sizes;
        std::string h = "\x01\x04\x06" + number(pack_pos) + number(sizes.size()) + "\x09";
        for (uint64_t s : sizes) h += number(s);
        // The explicit length matters: this string starts with a zero byte, and as a plain literal
        // it would end there and come out empty. That zero closes the packed streams; the one
        // after the folder count says the block records follow in place.
        h += std::string("\x00\x07\x0B", 3) + number(folders) + std::string(1, '\0');
        for (int i = 0; i < folders; ++i) h += number(1) + coder;
        h += "\x0C";
        // The decoded size and the CRC below come from `content`, while the data in the archive
        // comes from `packed`. Under a coder that transforms its data the two must be set
        // together.
        for (int i = 0; i < folders; ++i) h += number(content.size());
        h += std::string(1, '\0');
        h += "\x08\x0A\x01";  // substreams: each block's one file's CRC
        for (int i = 0; i < folders; ++i) h += le(crc(content), 4);
        h += std::string(1, '\0');
        h += std::string(1, '\0') + files + std::string(1, '\0');
        return h;
    }

    std::string archive() const {
        std::string h = header_bytes();
        std::string body = header_first ? h + packed : packed + h;
        // The header's offset is counted from byte 32 as well: 5 behind the packed "hello", 0 when
        // the header comes first.
        return start_header(header_first ? 0 : packed.size(), h) + body;
    }
};

class SevenZipCraftedTest : public ::testing::Test {
protected:
    Result<OpenedArchive> plan(const Recipe& recipe, const std::optional<std::string>& password = std::nullopt) {
        return plan_bytes(recipe.archive(), password);
    }
    Result<OpenedArchive> plan_bytes(const std::string& bytes, const std::optional<std::string>& password = std::nullopt) {
        // All calls in a test write to this one path, so an archive planned earlier must not be
        // read once a later call has replaced the bytes.
        fs::path path = dir / "a.7z";
        write_file(path, bytes);
        return plan_7z_file(path, password);
    }
    TempDir dir;
};

TEST_F(SevenZipCraftedTest, TheSmallArchiveReads) {
    auto opened = plan(Recipe{});
    ASSERT_TRUE(opened) << opened.error().full_text();
    ASSERT_EQ(opened->parts.size(), 1u);
    // The start header takes 32 bytes and the data 5, so the block starts at 32 and the header,
    // where the tail begins, at 37.
    EXPECT_EQ(opened->parts[0].start, 32u);
    EXPECT_EQ(opened->tail_start, 37u);
    auto got = extract_all(*opened);
    ASSERT_TRUE(got) << got.error().full_text();
    EXPECT_EQ(*got, (std::map<std::string, std::string>{{"a.txt", "hello"}}));
}

// Brotli's own stored form: one uncompressed meta-block, then an empty last one.
std::string stored_brotli(const std::string& data) {
    // The 16 bits from bit 4 hold the size minus one, so data must have 1 to 65536 bytes; more
    // would spill into bit 20, the uncompressed flag. For "hello" this is 4 << 4 | 1 << 20 =
    // 0x100040, written as 40 00 10. The three spare bits above the flag are zero padding, so the
    // data starts on a whole byte.
    uint32_t bits = (static_cast<uint32_t>(data.size()) - 1) << 4 | 1u << 20;  // WBITS 16, 4 nibbles, uncompressed
    return std::string{static_cast<char>(bits), static_cast<char>(bits >> 8), static_cast<char>(bits >> 16)} + data +
           "\x03";
}

// The record that multi-threaded 7-Zip writers put before each frame.
std::string skippable_size_record(size_t frame_size, bool brotli) {
    // A skippable frame: magic, payload length, payload. The payload is the frame's size in 4
    // bytes, and for Brotli also "BR" and two zero bytes, hence 8 instead of 4. The whole record
    // has 12 or 16 bytes.
    std::string record = le(0x184D2A50, 4) + le(brotli ? 8 : 4, 4) + le(frame_size, 4);
    return brotli ? record + "BR" + le(0, 2) : record;
}

TEST_F(SevenZipCraftedTest, ZstandardBrotliAndLz4CodersDecode) {
    std::string content;
    for (int i = 0; i < 2000; ++i) content += fmt::format("line {} of the text\n", i);
    // The text has 42890 bytes, so each half has 21445 and fits one stored_brotli() block. Packed
    // as separate frames, the halves show that decoding goes on after the first frame ends.
    std::string half1 = content.substr(0, content.size() / 2), half2 = content.substr(content.size() / 2);

    auto zstd = [](const std::string& data) {
        std::string out(ZSTD_compressBound(data.size()), '\0');
        // Shrinks the buffer from the worst-case size to the bytes written; otherwise the unused
        // zeros would become part of the packed stream.
        out.resize(ZSTD_compress(out.data(), out.size(), data.data(), data.size(), 3));
        return out;
    };
    auto lz4 = [](const std::string& data) {
        std::string out(LZ4F_compressFrameBound(data.size(), nullptr), '\0');
        out.resize(LZ4F_compressFrame(out.data(), out.size(), data.data(), data.size(), nullptr));
        return out;
    };
    auto framed = [](const std::string& frame, bool brotli) { return skippable_size_record(frame.size(), brotli) + frame; };
    // The first 04 is the coder's flag byte, giving a 4-byte id and no properties; the next four
    // bytes are the id. None of them is zero, so plain literals keep their full length.
    const std::string zstd_id = "\x04\x04\xF7\x11\x01", brotli_id = "\x04\x04\xF7\x11\x02",
                      lz4_id = "\x04\x04\xF7\x11\x04";
    struct Case {
        const char* what;
        std::string coder;
        std::string packed;
    };
    const Case cases[] = {
        {"zstd", zstd_id, zstd(content)},
        {"zstd frames with size records", zstd_id, framed(zstd(half1), false) + framed(zstd(half2), false)},
        {"lz4", lz4_id, lz4(content)},
        {"lz4 frames with size records", lz4_id, framed(lz4(half1), false) + framed(lz4(half2), false)},
        {"brotli", brotli_id, stored_brotli(half1.substr(0, 30000))},
        {"brotli streams with frame records", brotli_id,
         framed(stored_brotli(half1), true) + framed(stored_brotli(half2), true)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Recipe r;
        // The lone brotli stream packs just the first half, and the header's size and CRC must
        // describe the same bytes. The substr() keeps all 21445 of them, being below 30000.
        r.content = std::string(c.what).starts_with("brotli") && !std::string(c.what).ends_with("records")
                        ? half1.substr(0, 30000)
                        : content;
        r.packed = c.packed;
        r.coder = c.coder;
        auto opened = plan(r);
        ASSERT_TRUE(opened) << opened.error().full_text();
        auto got = extract_all(*opened);
        ASSERT_TRUE(got) << got.error().full_text();
        EXPECT_EQ(got->at("a.txt"), r.content);

        // A cut stream is damage, not a short file.
        r.packed = c.packed.substr(0, c.packed.size() - 12);
        // Planning still succeeds, because the header takes its packed size from the shortened
        // string and stays consistent. The loss shows up when decoding: the lone brotli stream,
        // for one, misses its end marker and the last 11 bytes of text.
        opened = plan(r);
        ASSERT_TRUE(opened) << opened.error().full_text();
        got = extract_all(*opened);
        ASSERT_FALSE(got);
        EXPECT_TRUE(got.error().is(ErrorKind::Damaged)) << got.error().full_text();

        // Nor is memory that runs out while the stream decodes.
        r.packed = c.packed;
        opened = plan(r);
        ASSERT_TRUE(opened) << opened.error().full_text();
        // Armed after planning, so the allocation that fails is one made during extraction.
        platform::arm_fault(alloc_fault_step, ENOMEM, 1);
        got = extract_all(*opened);
        // Read before disarming, which would clear the answer, and asserted after it, because a
        // failed ASSERT returns at once and would leave the fault armed for later tests. Without
        // this check a decoder that never reached the step would go unnoticed.
        const bool met = !platform::fault_pending(alloc_fault_step);
        platform::disarm_faults();
        ASSERT_TRUE(met);
        ASSERT_FALSE(got);
        EXPECT_TRUE(got.error().is(ErrorKind::OutOfMemory)) << got.error().full_text();
    }
}

TEST_F(SevenZipCraftedTest, EmptyFilesAmongABlocksFilesGetEmptyReaders) {
    // One block of "hello" split into files of 2, 0 and 3 bytes, and a file
    // without data listed between two of them.
    Recipe r;
    r.header = Recipe{}.header_bytes();
    size_t at = r.header->find(std::string("\x08\x0A", 2));
    // The 8 bytes replaced are 08 0A 01, one CRC and the closing zero. In their place 0D declares
    // three files in the block and 09 gives the sizes 2 and 0; the last size is never written but
    // is what remains, 5 - 2 - 0 = 3.
    r.header->replace(at, 8, std::string("\x08\x0D\x03\x09\x02\x00\x0A\x01", 8) + le(crc("he"), 4) + le(crc(""), 4) +
                                  le(crc("llo"), 4) + std::string(1, '\0'));
    size_t files = r.header->find(std::string("\x05\x01", 2), at);
    // 0E marks files without a stream, first file in the highest bit: 0x20 is the third, "e". 0F
    // then has one bit per file so marked, and 0x80 makes "e" an empty file rather than a folder.
    // "b" is not marked: it has a stream of 0 bytes. The two zeros close the file list and the
    // header.
    r.header->replace(files, std::string::npos,
                      "\x05" + number(4) + "\x0E" + number(1) + "\x20" + "\x0F" + number(1) + "\x80" +
                          names_record({"a", "b", "e", "c"}) + std::string(2, '\0'));
    auto opened = plan(r);
    ASSERT_TRUE(opened) << opened.error().full_text();
    ASSERT_EQ(opened->parts.size(), 1u);
    // "e" counts here although it has no stream, because it is listed between files of this block;
    // no separate part for files without data appears.
    EXPECT_EQ(opened->parts[0].entries.size(), 4u);
    auto got = extract_all(*opened);
    ASSERT_TRUE(got) << got.error().full_text();
    EXPECT_EQ(*got, (std::map<std::string, std::string>{{"a", "he"}, {"b", ""}, {"e", ""}, {"c", "llo"}}));
}

TEST_F(SevenZipCraftedTest, LayoutsAndHeadersRefusedWithTheirTexts) {
    const std::string inconsistent = "this 7z archive's header is inconsistent";
    const std::string nothing = " Nothing was modified";
    struct Case {
        const char* what;
        Recipe recipe;
        std::string text;
        ErrorKind kind = ErrorKind::Message;
    };
    auto with = [](auto change) {
        Recipe r;
        change(r);
        return r;
    };
    // The first two cases are about 64-bit wraparound: a position of 2^64 - 21 plus the 32 bytes
    // of start header would come out as 11, a plausible offset. In "packed data no block uses",
    // the streams of 3 and 2 bytes add up to the real 5, but the single block takes just the
    // first.
    const Case cases[] = {
        {"a packed size that overflows", with([](Recipe& r) { r.pack_sizes = {std::numeric_limits<uint64_t>::max()}; }),
         inconsistent},
        {"a pack position that overflows", with([](Recipe& r) { r.pack_pos = std::numeric_limits<uint64_t>::max() - 20; }),
         inconsistent},
        {"a block naming a missing stream", with([](Recipe& r) {
             // Each block has one coder and takes one packed stream, but the size list still has
             // one entry, so the second block points past its end.
             r.folders = 2;
             r.files = "\x05" + number(2) + "\x11" + number(17) +
                       std::string(1, '\0') + std::string("a\0.\0t\0x\0t\0\0\0b\0\0\0", 16) + std::string(1, '\0');
         }),
         inconsistent},
        {"packed data no block uses", with([](Recipe& r) { r.pack_sizes = {3, 2}; }),
         "this 7z archive holds packed data that no block uses, which cannot be extracted in place safely." + nothing},
        {"the header among the packed data", with([](Recipe& r) {
             r.header_first = true;
             // With the header at byte 32, the packed data starts one header length further on.
             r.pack_pos = r.header_bytes().size();
             r.pack_pos = r.header_bytes().size();  // the number's own length may change once
         }),
         "the header of this 7z archive lies among its packed data instead of after it, so extracting in place would "
         "destroy it before the extraction completes." + nothing},
        {"a method this build does not know", with([](Recipe& r) { r.coder = "\x02\x7F\x01"; }),
         "this 7z archive uses a compression method this build does not know (7F 01), which this build does not "
         "decode." + nothing,
         ErrorKind::Unsupported},
        {"a method known by name", with([](Recipe& r) { r.coder = "\x04\x03\x03\x03\x01"; }),
         "this 7z archive uses the Alpha compression method, which this build does not decode." + nothing,
         ErrorKind::Unsupported},
        {"a deletion record", with([](Recipe& r) {
             // A second file without data, marked anti.
             std::string names = std::string(1, '\0') + std::string("a\0.\0t\0x\0t\0\0\0g\0o\0n\0e\0\0\0", 22);
             // 0x40 marks the second file, "gone", as having no stream. The anti record (10)
             // counts only files so marked, so its 0x80 means "gone" and not "a.txt".
             r.files = "\x05" + number(2) + "\x0E" + number(1) + "\x40" + "\x10" + number(1) + "\x80" + "\x11" +
                       number(names.size()) + names + std::string(1, '\0');
         }),
         "this 7z archive contains deletion records (anti-items), which are not supported"},
        {"an encoded header without packed streams",
         with([](Recipe& r) {
             // 17 says the real header is itself packed in a block. This one declares zero packed
             // streams, yet one Copy block of 5 decoded bytes, which has no input to read.
             r.header = std::string("\x17\x06\x00\x00\x00\x07\x0B\x01\x00\x01\x01\x00\x0C\x05\x00\x00", 16);
         }),
         inconsistent},
        {"a header that does not parse", with([](Recipe& r) { r.header = std::string("\x01\x04\x06\x00\x09", 5); }),
         "not a readable 7z archive: the header is cut short or malformed", ErrorKind::Damaged},
        {"files larger than their block", with([](Recipe& r) {
             r.header = Recipe{}.header_bytes();
             // Two files in the block, the first claiming more than the block's 5 bytes.
             size_t at = r.header->find(std::string("\x08\x0A", 2));
             // 0D sets two files and 09 gives the first 6 bytes, so the implied size of the second
             // would be 5 - 6, below zero.
             r.header->replace(at, 2, "\x08\x0D\x02\x09\x06\x0A");
         }),
         "not a readable 7z archive: a block's files are larger than the block", ErrorKind::Damaged},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto opened = plan(c.recipe);
        ASSERT_FALSE(opened);
        EXPECT_EQ(opened.error().full_text(), c.text);
        EXPECT_TRUE(opened.error().is(c.kind));
    }
}

TEST_F(SevenZipCraftedTest, StartHeadersThatAreNotUsable) {
    std::string archive = Recipe{}.archive();
    std::string blank = archive;
    // Bytes 0 to 7, the signature and the version, stay valid; the CRCs, offset and size after
    // them are cleared.
    std::fill(blank.begin() + 8, blank.begin() + 32, '\0');
    auto opened = plan_bytes(blank);
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().full_text(),
              "the start header of this 7z archive is blank, as an interrupted write leaves it, so it cannot be "
              "extracted in place safely. Nothing was modified");

    std::string not_7z = archive;
    not_7z[1] = 'Z';
    opened = plan_bytes(not_7z);
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().full_text(), "not a readable 7z archive: the 7z signature is missing");

    std::string version = archive;
    // Byte 6 is the major version and byte 7 the minor one, which stays at 4, hence "1.4" in the
    // text.
    version[6] = '\x01';
    opened = plan_bytes(version);
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().full_text(), "not a readable 7z archive: unsupported format version 1.4");
}

// With an encrypted header, a wrong password also shows up as header bytes that fail their check.
// This header is plain, so the password cannot be the cause and must not be blamed.
TEST_F(SevenZipCraftedTest, ADamagedPlainHeaderWithAPasswordIsDamageNotAWrongPassword) {
    std::string archive = Recipe{}.archive();
    archive[archive.size() - 3] ^= 0x55;  // the header's CRC no longer matches
    auto opened = plan_bytes(archive, "pw");
    ASSERT_FALSE(opened);
    EXPECT_TRUE(opened.error().is(ErrorKind::Damaged)) << opened.error().full_text();
    EXPECT_EQ(opened.error().full_text(), "not a readable 7z archive: the header is damaged (CRC mismatch)");
}

TEST_F(SevenZipCraftedTest, AResumeReadsTheHeaderFromTheSavedTail) {
    // The header after the packed data is already released; the journal's
    // tail holds it. The header-position check, which would read released
    // bytes, does not run.
    std::string bytes = Recipe{}.archive();
    fs::path path = dir / "a.7z";
    // Keeps the start header and the data, 32 + 5 bytes. The start header still points at offset
    // 37, now the end of the file, so the header can come only from the tail.
    write_file(path, bytes.substr(0, 37));
    auto tail = std::make_shared<SavedTail>();
    // The archive offset of the first saved byte; it has to match the cut above, or the header
    // would be looked up at the wrong place in the tail.
    tail->start = 37;
    std::string header = bytes.substr(37);
    tail->bytes.assign(reinterpret_cast<const std::byte*>(header.data()),
                       reinterpret_cast<const std::byte*>(header.data() + header.size()));
    auto set = std::make_shared<VolumeSet>(*discover_volumes(path, ArchiveUse::Read));
    auto opened = plan_7z(set, tail, std::nullopt);
    ASSERT_TRUE(opened) << opened.error().full_text();
    EXPECT_EQ(opened->tail_start, 37u);
    auto got = extract_all(*opened);
    ASSERT_TRUE(got) << got.error().full_text();
    EXPECT_EQ(*got, (std::map<std::string, std::string>{{"a.txt", "hello"}}));
}

}  // namespace
}  // namespace vantrel
