/*
 * Checks the xz structure reader and the block decoder against real xz output and against streams
 * assembled byte by byte. The hand-made path runs from data_block, which compresses and checksums,
 * through block_header to make_stream, which adds the stream header, index and footer. Helpers
 * recompute CRCs after a field is falsified, so that a test reaches the check it is aimed at
 * instead of stopping at a checksum. In the fixture, bytes go to a file, become a VolumeSet, are
 * indexed by read_xz_streams and are then decoded by XzBlockReader. The fixture reuses the same
 * file names, so a later call replaces what an earlier one wrote.
 */
#include "core/archive/tarxz/xz_stream.h"

#include "core/archive/tarxz/xz_block_reader.h"
#include "core/archive/storage/volume_set.h"
#include "support/temp_dir.h"
#include "support/test_data.h"

#include "../codecs/riscv_samples.h"

#include <gtest/gtest.h>
#include <lzma.h>
#include <zlib.h>

#include <chrono>
#include <sstream>

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using testing::text_data;
using testing::TempDir;

// Writes the low n bytes, lowest first, as xz stores its fixed-width fields: le(4096, 4) gives 00
// 10 00 00. n must not exceed 8, the width of the value being shifted.
std::string le(uint64_t v, size_t n) {
    std::string out;
    for (size_t i = 0; i < n; ++i) out += static_cast<char>(v >> (8 * i));
    return out;
}

// zlib's CRC32 started from zero, which is the one xz uses for its headers, index, footer and
// CRC-32 block checks. The length is narrowed to uInt, so inputs must stay below 4 GiB.
uint32_t crc32_of(std::string_view s) {
    return static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(s.data()), static_cast<uInt>(s.size())));
}

// Seven bits a byte, lowest first, with the top bit set on all but the last byte. 5000 becomes 88
// 27: its low seven bits are 8, and 5000 >> 7 is 39. Zero still gives one byte.
std::string varint(uint64_t v) {
    std::string out;
    while (v >= 0x80) out += static_cast<char>((v & 0x7F) | 0x80), v >>= 7;
    return out + static_cast<char>(v);
}

// Produces bare LZMA2 data with no xz container around it, so that the tests can write headers,
// sizes and checks of their own.
std::string lzma2_raw(std::string_view data) {
    lzma_options_lzma options;
    lzma_lzma_preset(&options, 1);
    lzma_filter chain[] = {{LZMA_FILTER_LZMA2, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    // The encoder fails if its output does not fit, so half the input again and 1 KiB more leave
    // room for data that does not compress.
    std::string out(data.size() + data.size() / 2 + 1024, '\0');
    size_t pos = 0;
    EXPECT_EQ(lzma_raw_buffer_encode(chain, nullptr, reinterpret_cast<const uint8_t*>(data.data()), data.size(),
                                     reinterpret_cast<uint8_t*>(out.data()), &pos, out.size()),
              LZMA_OK);
    out.resize(pos);
    return out;
}

// One block of a hand-made stream.
struct TestBlock {
    // The last byte encodes the dictionary size: 0x0c means 2 << (12 / 2 + 11), which is 256 KiB.
    // The encoder uses preset 1 with a larger dictionary, so data longer than 256 KiB needs a
    // header that names a bigger one.
    std::string filters = "\x21\x01\x0c";  // filter entries: LZMA2, 1 byte of properties
    int filter_count = 1;
    // These bytes are copied into the header as they are, so a test can state a size that is
    // wrong.
    std::string size_fields;  // with `size_flags` set in the block flags
    // 0x40 announces a compressed size and 0x80 an uncompressed size; the bits must match what
    // size_fields holds.
    uint8_t size_flags = 0;
    std::string data;
    // Goes only into the index record, so it can disagree with what the data really decodes to.
    uint64_t uncompressed = 0;
    // Its length must suit the stream's check id, because it counts towards the block size
    // recorded in the index.
    std::string check;  // the block's check field
};

std::string block_header(const TestBlock& b) {
    std::string body;
    body += static_cast<char>((b.filter_count - 1) | b.size_flags);
    body += b.size_fields + b.filters;
    // The header is rounded up to a multiple of four, counting its size byte and its CRC. The
    // default block has a 4-byte body: (1 + 4 + 4 + 3) / 4 * 4 = 12.
    size_t size = (1 + body.size() + 4 + 3) / 4 * 4;
    // The size byte holds the length in 4-byte units less one, so a 12-byte header starts with 2.
    std::string header = static_cast<char>(size / 4 - 1) + body;
    header.resize(size - 4, '\0');
    return header + le(crc32_of(header), 4);
}

// A whole stream; `index` replaces the index (without its CRC) when given.
std::string make_stream(uint8_t check_id, const std::vector<TestBlock>& blocks, std::string index = {}) {
    // The explicit length keeps the zero byte; built from the bare literal, the string would end
    // before it.
    std::string flags = std::string("\0", 1) + static_cast<char>(check_id);
    std::string out = std::string("\xFD" "7zXZ\0", 6) + flags + le(crc32_of(flags), 4);
    std::string records;
    for (const TestBlock& b : blocks) {
        std::string header = block_header(b);
        // The data is padded to a multiple of four before the check: 5 bytes get 3 zeros, and 8
        // bytes get none because of the outer remainder.
        out += header + b.data + std::string((4 - b.data.size() % 4) % 4, '\0') + b.check;
        // The recorded size covers header, data and check but leaves out the padding, so a reader
        // has to round it up to find the next block.
        records += varint(header.size() + b.data.size() + b.check.size()) + varint(b.uncompressed);
    }
    if (index.empty()) {
        index = std::string("\0", 1) + varint(blocks.size()) + records;
        // The padding belongs to the index and must be there before its CRC is computed.
        index.resize((index.size() + 3) / 4 * 4, '\0');
    }
    out += index + le(crc32_of(index), 4);
    // The footer stores the index length, CRC included, in 4-byte units less one. The CRC adds
    // exactly the one unit that is subtracted: an 8-byte index takes 12 bytes with its CRC, and 12
    // / 4 - 1 equals 8 / 4.
    std::string footer_body = le(index.size() / 4, 4) + flags;
    return out + le(crc32_of(footer_body), 4) + footer_body + "YZ";
}

// A valid CRC-64 block of `data`.
TestBlock data_block(std::string_view data) {
    TestBlock b;
    b.data = lzma2_raw(data);
    b.uncompressed = data.size();
    // The check covers the uncompressed bytes, not the LZMA2 data, and goes with check id 4.
    b.check = le(lzma_crc64(reinterpret_cast<const uint8_t*>(data.data()), data.size(), 0), 8);
    return b;
}

// Every block of the stream, read in pieces of `piece` bytes into `decoded`:
// "ok", or the error that ended the reading.
std::string read_blocks(const XzStream& stream, const VolumeSet& set, size_t piece, std::string& decoded) {
    XzBlockReader reader(stream, set, 0);
    std::vector<std::byte> buf(piece);
    for (;;) {
        Result<size_t> got = reader.read(buf);
        if (!got) return got.error().full_text();
        // A read of zero bytes is taken as the end of the stream, so the reader must not return
        // zero for an empty block in the middle.
        if (*got == 0) return "ok";
        decoded.append(reinterpret_cast<const char*>(buf.data()), *got);
    }
}

// What `xz --robot --list -vv` says of a file's streams and blocks.
struct Listed {
    // Each row is one listing line split at its tabs, with the row's type in column 0.
    std::vector<std::vector<std::string>> streams, blocks;
};

class XzStreamTest : public ::testing::Test {
protected:
    TempDir dir;

    // Each call rewrites archive.xz, so a set from an earlier call no longer matches the file once
    // the bytes differ.
    VolumeSet volumes(std::string_view bytes) {
        fs::path path = dir / "archive.xz";
        testing::write_file(path, bytes);
        Result<VolumeSet> set = open_volume_set(VolumeList{Volume{path, 0, bytes.size()}}, ArchiveUse::Read);
        EXPECT_TRUE(set) << set.error().full_text();
        return std::move(*set);
    }

    // The set lives only for this call. A test that goes on to decode makes a new set over the
    // same bytes.
    Result<XzIndex> parse(std::string_view bytes, uint64_t resume_offset = 0) {
        VolumeSet set = volumes(bytes);
        return read_xz_streams(set, resume_offset);
    }

    // Returns the contents of the file "out", so the command itself must redirect its output
    // there.
    std::string shell(const std::string& command) {
        EXPECT_EQ(testing::run_command(command), 0) << command;
        return testing::read_file(dir / "out");
    }

    Listed list(const fs::path& file) {
        shell("xz --robot --list -vv " + file.string() + " > " + (dir / "out").string());
        Listed listed;
        std::istringstream lines(testing::read_file(dir / "out"));
        for (std::string line; std::getline(lines, line);) {
            std::vector<std::string> cols;
            std::istringstream fields(line);
            for (std::string col; std::getline(fields, col, '\t');) cols.push_back(col);
            // Only stream and block rows are kept; the other row types of the listing are dropped.
            if (cols[0] == "stream") listed.streams.push_back(cols);
            if (cols[0] == "block") listed.blocks.push_back(cols);
        }
        return listed;
    }
};

// Turns success into text too, so that a table can hold accepted and refused inputs side by side.
std::string error_of(const Result<XzIndex>& r) { return r ? "parsed" : r.error().full_text(); }

TEST_F(XzStreamTest, MatchesXzListAndDecodesEachBlockOnItsOwn) {
    const std::string input = text_data(1'500'000, 7);
    testing::write_file(dir / "in", input);
    std::string in = (dir / "in").string(), out = (dir / "out").string();
    // read_xz_streams has to take all of these, including SHA-256 and two streams, which
    // parse_xz_index refuses in the next test. The padding runs are 8 and 4 bytes, both multiples
    // of four.
    const std::pair<const char*, std::string> cases[] = {
        {"blocks of 64 KiB", "xz -1 --block-size=64KiB -c " + in + " > " + out},
        {"threads", "xz -T0 -0 -c " + in + " > " + out},
        {"crc32", "xz -1 --check=crc32 --block-size=300KiB -c " + in + " > " + out},
        {"no check", "xz -1 --check=none --block-size=1MiB -c " + in + " > " + out},
        {"sha256", "xz -1 --check=sha256 -c " + in + " > " + out},
        {"two streams with padding", "xz -1 --block-size=500KiB -c " + in + " > " + out + " && printf '\\0\\0\\0\\0\\0\\0\\0\\0' >> " +
                                         out + " && xz -1 --check=crc32 -c " + in + " >> " + out + " && printf '\\0\\0\\0\\0' >> " + out},
    };
    for (const auto& [name, command] : cases) {
        SCOPED_TRACE(name);
        std::string bytes = shell(command);
        // list() writes its listing to the same "out" file that holds the archive, so the archive
        // is copied away first.
        testing::write_file(dir / "copy.xz", bytes);
        Listed listed = list(dir / "copy.xz");
        VolumeSet set = volumes(bytes);
        Result<XzIndex> index = read_xz_streams(set, 0);
        ASSERT_TRUE(index) << index.error().full_text();
        ASSERT_EQ(index->streams.size(), listed.streams.size());
        EXPECT_EQ(index->uncompressed, input.size() * listed.streams.size());

        // Block rows form one flat list over all streams, so this counter is not reset for a new
        // stream.
        size_t listed_block = 0;
        for (size_t s = 0; s < index->streams.size(); ++s) {
            const XzStream& stream = index->streams[s];
            const std::vector<std::string>& ls = listed.streams[s];
            EXPECT_EQ(stream.start, std::stoull(ls[3]));
            // Columns 3 and 5 are the stream's offset and its compressed size, so the end excludes
            // any padding that follows.
            EXPECT_EQ(stream.end, std::stoull(ls[3]) + std::stoull(ls[5]));
            EXPECT_EQ(stream.blocks.size(), std::stoull(ls[2]));
            for (size_t b = 0; b < stream.blocks.size(); ++b, ++listed_block) {
                const XzBlock& block = stream.blocks[b];
                const std::vector<std::string>& lb = listed.blocks[listed_block];
                SCOPED_TRACE("block " + lb[2]);
                EXPECT_TRUE(block.header_read);
                EXPECT_EQ(block.start, std::stoull(lb[4]));
                // The check is the last part of a block, so its end less the block's start gives
                // the total size, padding included.
                EXPECT_EQ(block.check_offset + stream.check.size - block.start, std::stoull(lb[6]));
                EXPECT_EQ(block.uncompressed_size, std::stoull(lb[7]));
                EXPECT_EQ(block.header_size, std::stoull(lb[11]));
                EXPECT_EQ(block.compressed_size, std::stoull(lb[13]));
                ASSERT_EQ(block.filters.size(), 1u);
                EXPECT_EQ(block.filters[0].kind, XzFilterKind::Lzma2);
                if (stream.check.kind == XzCheckKind::Sha256) continue;  // not verified here

                // This block alone, from a reader that starts at it.
                XzBlockReader reader(stream, set, b);
                std::string decoded;
                std::vector<std::byte> buf(1 << 20);
                // The loop stops once the reader moves on to the next block, or finishes after the
                // last. This relies on one read not returning bytes of two blocks.
                while (reader.index() == b && !reader.finished()) {
                    Result<size_t> got = reader.read(buf);
                    ASSERT_TRUE(got) << got.error().full_text();
                    decoded.append(reinterpret_cast<const char*>(buf.data()), *got);
                }
                // Column 5 counts uncompressed bytes from the start of the file, while each stream
                // holds the whole input again. The second stream's first block is listed at
                // 1,500,000, which becomes 0 here.
                EXPECT_EQ(decoded, input.substr(std::stoull(lb[5]) - s * input.size(), block.uncompressed_size));
            }
        }
    }
}

TEST_F(XzStreamTest, AcceptsOnlyWhatTheTarReaderDecodes) {
    TestBlock good = data_block("hello");
    auto accepted = [&](const std::string& bytes) {
        VolumeSet set = volumes(bytes);
        // parse_xz_index is stricter than read_xz_streams: it also refuses well-formed streams
        // that the tar reader does not decode, and reports them as Unsupported, not as damage.
        Result<XzIndex> index = parse_xz_index(set, std::nullopt);
        if (index) return std::string("accepted");
        EXPECT_TRUE(index.error().is(ErrorKind::Unsupported)) << index.error().full_text();
        return index.error().full_text();
    };
    std::string stream = make_stream(4, {good});
    EXPECT_EQ(accepted(stream), "accepted");
    TestBlock unchecked = good;
    unchecked.check.clear();
    EXPECT_EQ(accepted(make_stream(0, {unchecked})), "accepted");
    EXPECT_EQ(accepted(stream + stream),
              "the archive holds 2 xz streams one after another, which is not supported. Extract them as separate "
              "archives");
    TestBlock sha = good;
    // The content is not a real digest, only the right length; the kind of check is enough for the
    // refusal.
    sha.check = std::string(32, 'x');
    EXPECT_EQ(accepted(make_stream(10, {sha})),
              "the archive checks every xz block with SHA-256, which is not supported. xz's default --check=crc64, "
              "or --check=crc32, works");
    TestBlock other = good;
    // Four bytes is the field length that goes with id 2, so the sizes still add up and only the
    // unknown kind is left to object to.
    other.check = "abcd";
    EXPECT_EQ(accepted(make_stream(2, {other})),
              "the archive checks its xz blocks with a check of an unknown kind, which is not supported");

    auto with_filters = [&](std::string filters, int count) {
        TestBlock b = good;
        b.filters = std::move(filters);
        b.filter_count = count;
        return make_stream(4, {b});
    };
    // 0x24 means 2 << (36 / 2 + 11), which is 1 GiB and the largest size accepted. 0x28 below is
    // the format's own maximum, one byte short of 4 GiB.
    EXPECT_EQ(accepted(with_filters("\x21\x01\x24", 1)), "accepted");  // 1 GiB exactly
    EXPECT_EQ(accepted(with_filters("\x21\x01\x28", 1)),
              "a block of the archive names an LZMA2 dictionary beyond 1 GiB, which is not supported");
    EXPECT_EQ(accepted(with_filters(std::string("\x0c\x00\x21\x01\x0c", 5), 2)),
              "a block of the archive uses the xz filter 0xc, which is not supported");
    EXPECT_EQ(accepted(with_filters(std::string("\x0b\x00", 2) + "\x21\x01\x0c", 2)), "accepted");  // RISC-V
    EXPECT_EQ(accepted(with_filters(std::string("\x0b\x00\x0b\x00", 4) + "\x21\x01\x0c", 3)), "accepted");
    // Filters are listed in encoding order and undone from the last to the first. RISC-V passes
    // above only at the front of the chain, where it is undone last; behind delta it is refused.
    EXPECT_EQ(accepted(with_filters(std::string("\x03\x01\x00\x0b\x00", 5) + "\x21\x01\x0c", 3)),
              "a block of the archive uses the xz filter 0xb, which is not supported");
}

TEST_F(XzStreamTest, RefusesBrokenStructureWithItsReason) {
    TestBlock good = data_block("hello, world");
    std::string stream = make_stream(4, {good, data_block("second")});
    // Replaces the footer's index size and recomputes the CRC over it, so the size itself is what
    // gets judged. A field f means (f + 1) * 4 bytes: 0xFFFFFF is exactly 64 MiB, which passes the
    // limit and then fails for reaching past the file, while 0x1000000 is 4 bytes over the limit.
    auto patched_footer_field = [&](uint32_t field) {
        std::string s = stream;
        std::string body = le(field, 4) + s.substr(s.size() - 4, 2);
        s.replace(s.size() - 12, 10, le(crc32_of(body), 4) + body);
        return s;
    };
    auto with_block = [&](TestBlock b) { return make_stream(4, {b}); };
    // The cases built with this sit on both sides of a rule. Dictionary byte 0x28 is the highest
    // the format has, so 0x29 is refused, and 0x40 sets a reserved bit. A start offset of 2 breaks
    // the 4-byte alignment of filter 0x05, while filter 0x04 takes an offset of 3.
    auto with_filters = [&](std::string filters, int count) {
        TestBlock b = good;
        b.filters = std::move(filters);
        b.filter_count = count;
        return with_block(b);
    };
    TestBlock sized = good;
    sized.size_flags = 0x40;
    sized.size_fields = varint(good.data.size());
    TestBlock oversized = sized;
    // The stated size is one byte more than the index implies, the smallest possible disagreement;
    // the uncompressed size below is off by one as well.
    oversized.size_fields = varint(good.data.size() + 1);
    TestBlock bad_uncompressed = good;
    bad_uncompressed.size_flags = 0x80;
    bad_uncompressed.size_fields = varint(good.uncompressed + 1);
    std::string flipped_header = stream;
    // The stream header takes 12 bytes, and two bytes into the block header lies the filter id.
    // The stored CRC is left alone, so it no longer matches.
    flipped_header[12 + 2] ^= 1;
    std::string zero_front = std::string(4, '\0') + stream;
    std::string ctx = "reading the xz stream's structure: ";

    // Padding after a stream must be a multiple of four zeros: 4, 8 and 4100 parse, while 3, 5 and
    // 8193 do not. Zeros in front of the stream are refused even at a length of four.
    const std::pair<std::string, std::string> cases[] = {
        {stream + std::string(4, '\0'), "parsed"},
        {stream + std::string(8, '\0'), "parsed"},
        {stream + std::string(3, '\0'), ctx + "the file ends in a partial run of stream padding"},
        {stream + std::string(5, '\0'), ctx + "the file ends in a partial run of stream padding"},
        {stream + std::string(4096 + 4, '\0'), "parsed"},
        {stream + std::string(2 * 4096 + 1, '\0'), ctx + "the file ends in a partial run of stream padding"},
        {std::string(64, '\0'), ctx + "the file ends before a whole stream"},
        {zero_front, ctx + "the file starts in the middle of a stream"},
        {stream.substr(0, stream.size() - 1), ctx + "missing the footer magic bytes"},
        {patched_footer_field(0x1000000), ctx + "the index is larger than 64 MiB, which this build does not read"},
        {patched_footer_field(0xFFFFFF), ctx + "the footer's backward size reaches past the file"},
        {patched_footer_field(0), ctx + "a truncated block header"},
        {make_stream(4, {good}, std::string("\0\x05\0\0\0\0\0\0", 8)),
         ctx + "the index claims more records than the file can hold"},
        {flipped_header, ctx + "the block header CRC32 does not match"},
        {with_block(sized), "parsed"},
        {with_block(oversized), ctx + "a block header's compressed size lies against the index"},
        {with_block(bad_uncompressed), ctx + "a block header's uncompressed size lies against the index"},
        {with_filters("\x21\x01\x28", 1), "parsed"},
        {with_filters("\x21\x01\x29", 1), ctx + "an LZMA2 dictionary beyond the format"},
        {with_filters("\x21\x01\x40", 1), ctx + "bad LZMA2 properties"},
        {with_filters(std::string("\x05\x04\x02\0\0\0", 6) + "\x21\x01\x0c", 2), ctx + "a BCJ start offset is misaligned"},
        {with_filters(std::string("\x04\x04\x03\0\0\0", 6) + "\x21\x01\x0c", 2), "parsed"},
        {with_filters(std::string("\x04\x02\0\0\x21\x01\x0c", 7), 2), ctx + "bad BCJ properties size"},
        {with_filters(std::string("\x03\x01\x00", 3), 1), ctx + "the block's last filter cannot be last"},
        {with_filters(std::string("\x21\x01\x0c\x03\x01\x00", 6), 2), ctx + "LZMA2 must be the block's last filter"},
    };
    for (const auto& [bytes, expected] : cases) {
        SCOPED_TRACE(expected);
        Result<XzIndex> index = parse(bytes);
        EXPECT_EQ(error_of(index), expected);
        // The size limit belongs to this build, not to the format, so it must be reported as
        // Unsupported.
        if (expected.find("64 MiB") != std::string::npos) {
            EXPECT_TRUE(index.error().is(ErrorKind::Unsupported));
        }
    }
}

// A damaged file may end in a zero run of any length; a read per byte made
// 64 MiB of it take 40 seconds.
TEST_F(XzStreamTest, SkipsALongPaddingRunQuickly) {
    std::string stream = make_stream(4, {data_block("hello, world")});
    fs::path path = dir / "padded.xz";
    testing::write_file(path, stream);
    const uint64_t length = stream.size() + (uint64_t{64} << 20);
    fs::resize_file(path, length);  // sparse zeros
    Result<VolumeSet> set = open_volume_set(VolumeList{Volume{path, 0, length}}, ArchiveUse::Read);
    ASSERT_TRUE(set) << set.error().full_text();

    auto started = std::chrono::steady_clock::now();
    // Only this call is timed; creating the file and opening the volume stay outside the
    // measurement.
    Result<XzIndex> index = read_xz_streams(*set, 0);
    auto took = std::chrono::steady_clock::now() - started;
    ASSERT_TRUE(index) << index.error().full_text();
    // The stream ends where its footer does, however long the run of zeros behind it is.
    EXPECT_EQ(index->streams[0].end, stream.size());
    EXPECT_LT(took, std::chrono::seconds(10));
}

TEST_F(XzStreamTest, LeavesStructureBeforeTheResumeOffsetUnread) {
    TestBlock first = data_block(text_data(5000, 1)), second = data_block(text_data(5000, 2));
    std::string stream = make_stream(4, {first, second});
    Result<XzIndex> whole = parse(stream);
    ASSERT_TRUE(whole) << whole.error().full_text();
    // Taken from the intact file, because the resume offset has to be exactly a block's start.
    uint64_t second_start = whole->streams[0].blocks[1].start;

    // The bytes before the second block are released: zeros now.
    std::string released = std::string(second_start, '\0') + stream.substr(second_start);
    Result<XzIndex> resumed = parse(released, second_start);
    ASSERT_TRUE(resumed) << resumed.error().full_text();
    const XzStream& s = resumed->streams[0];
    // The stream header is zeros by now, but the footer repeats its flags, so the kind of check is
    // still known.
    EXPECT_EQ(s.check.kind, XzCheckKind::Crc64);
    EXPECT_FALSE(s.blocks[0].header_read);
    EXPECT_TRUE(s.blocks[0].filters.empty());
    // Start and size come from the index at the end of the file: the first block follows the
    // 12-byte stream header even though its own header can no longer be read.
    EXPECT_EQ(s.blocks[0].start, 12u);
    EXPECT_EQ(s.blocks[0].uncompressed_size, 5000u);
    EXPECT_EQ(s.blocks[1], whole->streams[0].blocks[1]);

    // Decoding a block whose header is gone is refused.
    VolumeSet set = volumes(released);
    XzBlockReader reader(s, set, 0);
    std::vector<std::byte> buf(1 << 16);
    Result<size_t> got = reader.read(buf);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().full_text(),
              "decoding the archive's block 1: the journal's resume point names a block this archive no longer holds "
              "whole, and will not be modified");

    // Even with all bytes intact, a nonzero resume offset is refused when the file holds a second
    // stream.
    EXPECT_EQ(error_of(parse(stream + stream, second_start)),
              "reading the xz stream's structure: a resume point names a stream that is not the file's only one");
}

TEST_F(XzStreamTest, BlockReaderVerifiesEveryBlock) {
    std::string text = text_data(20000, 3);
    TestBlock crc32_block = data_block(text);
    crc32_block.check = le(crc32_of(text), 4);
    TestBlock wrong_crc32 = crc32_block;
    // The first byte is changed here and the last byte of the CRC-64 below, so a comparison that
    // covers only part of the field would be noticed.
    wrong_crc32.check[0] ^= 1;
    TestBlock short_block = data_block(text);
    // Only the index record claims the 10 extra bytes. The block header states no size, so the
    // structure parses and the shortfall appears only in decoding.
    short_block.uncompressed += 10;
    TestBlock wrong_crc64 = data_block(text);
    wrong_crc64.check[7] ^= 0x80;
    TestBlock empty = data_block("");
    const struct {
        std::string name, stream, expected;
    } cases[] = {
        {"crc32", make_stream(1, {crc32_block, crc32_block}), "ok"},
        {"empty block between", make_stream(4, {data_block(text), empty, data_block(text)}), "ok"},
        {"crc32 mismatch", make_stream(1, {crc32_block, wrong_crc32}),
         "the archive's block 2 fails its CRC-32 check; it is damaged"},
        {"crc64 mismatch", make_stream(4, {wrong_crc64}), "the archive's block 1 fails its CRC-64 check; it is damaged"},
        {"decodes short", make_stream(4, {data_block(text), short_block}),
         "the archive's block 2 decodes 10 bytes short of what its container says; it is damaged"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VolumeSet set = volumes(c.stream);
        Result<XzIndex> index = read_xz_streams(set, 0);
        // All five streams are structurally sound, the damaged ones too; the block reader has to
        // find the damage.
        ASSERT_TRUE(index) << index.error().full_text();
        std::string decoded;
        // 7000 does not divide 20,000, so reads run up against a block's end with a partly filled
        // buffer.
        const std::string outcome = read_blocks(index->streams[0], set, 7000, decoded);
        EXPECT_EQ(outcome, c.expected);
        if (c.expected == "ok") {
            EXPECT_EQ(decoded, text + text);
        }
    }
}

// liblzma 5.4 cannot write the RISC-V filter: the blocks are our filter's
// output compressed by liblzma's raw encoder with the rest of the chain.
TEST_F(XzStreamTest, DecodesRiscvChainsThroughOurConverter) {
    const std::string code = testing::riscv_like_code(700'000);
    // `filtered` is the code after the RISC-V filter, and this adds delta on request and then
    // LZMA2. `filters` must name the whole chain, RISC-V included, because the reader sees only
    // that.
    auto block_of = [&](std::string filters, int count, const std::string& filtered, bool with_delta) {
        lzma_options_lzma lzma;
        lzma_lzma_preset(&lzma, 1);
        lzma_options_delta delta{};
        delta.type = LZMA_DELTA_TYPE_BYTE;
        delta.dist = 4;
        // The entries point at the local option structs, so the chain is good only until this
        // lambda returns.
        std::vector<lzma_filter> chain;
        if (with_delta) chain.push_back({LZMA_FILTER_DELTA, &delta});
        chain.push_back({LZMA_FILTER_LZMA2, &lzma});
        chain.push_back({LZMA_VLI_UNKNOWN, nullptr});
        std::string out(filtered.size() * 2 + 1024, '\0');
        size_t pos = 0;
        EXPECT_EQ(lzma_raw_buffer_encode(chain.data(), nullptr, reinterpret_cast<const uint8_t*>(filtered.data()),
                                         filtered.size(), reinterpret_cast<uint8_t*>(out.data()), &pos, out.size()),
                  LZMA_OK);
        out.resize(pos);
        TestBlock b;
        b.filters = std::move(filters);
        b.filter_count = count;
        b.data = out;
        b.uncompressed = code.size();
        // Size and check describe the original code, not the filtered bytes, so the check passes
        // only if the conversion is undone exactly.
        b.check = le(lzma_crc64(reinterpret_cast<const uint8_t*>(code.data()), code.size(), 0), 8);
        return b;
    };
    // LZMA2 with the 1 MiB dictionary of preset 1.
    const std::string riscv(std::string("\x0b\x00", 2)), lzma2("\x21\x01\x10"), delta("\x03\x01\x03");
    // The four property bytes are 4096, lowest byte first. The offset must equal the one passed to
    // riscv_encode, or the converter works from other positions than the encoder did.
    const std::string riscv_at_4096 = std::string("\x0b\x04\x00\x10\x00\x00", 6);
    const struct {
        const char* name;
        TestBlock block;
        std::string expected;
    } cases[] = {
        {"riscv, lzma2", block_of(riscv + lzma2, 2, testing::riscv_encode(code), false), "ok"},
        {"riscv with a start offset", block_of(riscv_at_4096 + lzma2, 2, testing::riscv_encode(code, 4096), false),
         "ok"},
        {"riscv, delta, lzma2", block_of(riscv + delta + lzma2, 3, testing::riscv_encode(code), true), "ok"},
        {"riscv behind delta", block_of(delta + riscv + lzma2, 3, testing::riscv_encode(code), true),
         "decoding the archive's block 2: a block of the archive uses an xz filter that is not supported"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A plain block in front: the converter counts positions from its own block's start.
        const std::string first = text_data(5000, 1);
        VolumeSet set = volumes(make_stream(4, {data_block(first), c.block}));
        // Reading the structure succeeds even for the refused chain; the error comes only when
        // block 2 is decoded, after the plain block.
        Result<XzIndex> index = read_xz_streams(set, 0);
        ASSERT_TRUE(index) << index.error().full_text();
        std::string decoded;
        // An odd piece size makes reads end in the middle of instructions, which the converter has
        // to carry over from one read to the next.
        const std::string outcome = read_blocks(index->streams[0], set, 65'537, decoded);
        EXPECT_EQ(outcome, c.expected);
        if (c.expected == "ok") {
            EXPECT_TRUE(decoded == first + code) << "decoded " << decoded.size() << " bytes";
        }
    }
}

TEST(XzVarint, ReadsAndRefusesMultibyteIntegers) {
    // Nine bytes of seven bits give the 63-bit maximum. Nine bytes that all ask for more count as
    // truncated when the input ends there, and as overflow when a tenth byte follows, unless that
    // byte is zero, which has its own error. Literals that contain a zero byte need an explicit
    // length.
    const std::pair<std::string, std::string> cases[] = {
        {"\x05", "5"},
        {"\xff\x01", "255"},
        {"\xff\xff\xff\xff\xff\xff\xff\xff\x7f", std::to_string((uint64_t{1} << 63) - 1)},
        {"\xff\xff\xff\xff\xff\xff\xff\xff\xff\x01", "a multibyte integer overflows 63 bits"},
        {std::string("\xff\xff\xff\xff\xff\xff\xff\xff\xff\x00", 10), "a multibyte integer continued into a zero byte"},
        {"\xff\xff\xff\xff\xff\xff\xff\xff\xff", "a truncated block header"},
        {std::string("\x80\x00", 2), "a multibyte integer continued into a zero byte"},
        {"\x80", "a truncated block header"},
        {"", "a truncated block header"},
    };
    for (const auto& [bytes, expected] : cases) {
        ByteCursor cursor{std::as_bytes(std::span(bytes.data(), bytes.size())), 0};
        Result<uint64_t> v = read_xz_varint(cursor);
        EXPECT_EQ(v ? std::to_string(*v) : v.error().full_text(), expected);
        if (v) {
            // On success the cursor must stand just behind the integer, since whatever is read
            // next starts there. Its position after an error is not checked.
            EXPECT_EQ(cursor.pos, bytes.size());
        }
    }
}

}  // namespace
}  // namespace vantrel
