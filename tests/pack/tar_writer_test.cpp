// tar specifics, read from the decompressed stream: the pax "path" record
// of a non-ASCII name, the GNU long-name record, source modes, and the
// gzip header that makes equal inputs give equal bytes.
#include "tests/pack/pack_fixture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace vantrel::testing {
namespace {

namespace fs = std::filesystem;

// One header block as it stands in the stream, before any pax or GNU record is applied. A file
// with a long or accented name therefore shows up as two of these: the extra record, then the file
// itself.
struct TarRecordSeen {
    char type;
    std::string name;  // the header's name field
    std::string data;  // for 'x' and 'L' records
    std::string mode;  // octal text
};

// Steps from header to header until an all-zero block, where tar's end marker starts, or until
// less than a whole header is left. An empty stream gives no records, which the caller's count
// check reports.
std::vector<TarRecordSeen> tar_records(const std::string& tar) {
    std::vector<TarRecordSeen> records;
    for (size_t at = 0; at + 512 <= tar.size();) {
        const std::string header = tar.substr(at, 512);
        if (header == std::string(512, '\0')) break;
        const std::string name_field = header.substr(0, 100);
        // A name that fills all 100 bytes has no NUL, so find returns npos and substr keeps the
        // whole field. The mode field is eight bytes wide; taking seven leaves out its terminator.
        TarRecordSeen r{header[156], name_field.substr(0, name_field.find('\0')), "", header.substr(100, 7)};
        // The size is octal text, hence base 8: "00000000031" means 25 bytes.
        const size_t size = std::stoull(header.substr(124, 11), nullptr, 8);
        if (r.type == 'x' || r.type == 'L') r.data = tar.substr(at + 512, size);
        records.push_back(r);
        // Data is padded to whole blocks: 25 bytes take (25 + 511) / 512 * 512 = 512, so the next
        // header starts 1024 bytes on. An entry without data steps over its header alone.
        at += 512 + (size + 511) / 512 * 512;
    }
    return records;
}

TEST(TarWriter, PaxAndLongNameRecordsAndModes) {
    TempDir dir;
    fs::create_directories(dir / "photos");
    write_file(dir / "photos" / "été.jpg", "e");
    write_file(dir / "photos" / "ete.jpg", "e");
    const std::string long_name = std::string(140, 'l') + ".txt";
    write_file(dir / "photos" / long_name, "l");
    ::chmod((dir / "photos" / "ete.jpg").c_str(), 0751);
    for (PackFormat format : {PackFormat::TarGz, PackFormat::TarZst}) {
        SCOPED_TRACE(pack_extension(format));
        auto archive = dir / ("t." + std::string(pack_extension(format)));
        ASSERT_TRUE(pack({dir / "photos"}, archive, format));
        const std::string decompress = format == PackFormat::TarGz ? "gzip -dc " : "zstd -dcq ";
        auto records = tar_records(command_output(decompress + shell_word(archive)));
        // The folder and ete.jpg take one record each, the long and the accented name two each.
        // The check is fatal because the lines below index up to records[5].
        ASSERT_EQ(records.size(), 6u);
        EXPECT_EQ(records[0].type, '5');
        EXPECT_EQ(records[0].name, "photos/");
        EXPECT_EQ(records[1].type, '0');
        EXPECT_EQ(records[1].name, "photos/ete.jpg");
        EXPECT_EQ(records[1].mode, "0000751");
        EXPECT_EQ(records[2].type, 'L');  // the long name sorts before the accented one
        // The GNU record carries the whole path and a closing NUL: 7 + 144 + 1 = 152 bytes. The
        // file's own header, checked next, has room for the first 100 only.
        EXPECT_EQ(records[2].data, "photos/" + long_name + '\0');
        EXPECT_EQ(records[3].type, '0');
        EXPECT_EQ(records[3].name, ("photos/" + long_name).substr(0, 100));
        EXPECT_EQ(records[4].type, 'x');
        // A pax record's length counts the whole record, its own digits included: "25 " is 3
        // bytes, "path=" 5, "photos/" 7, the name 9 as each é takes two bytes in UTF-8, and the
        // newline 1.
        EXPECT_EQ(records[4].data, "25 path=photos/été.jpg\n");
        EXPECT_EQ(records[4].data.size(), 25u);
        EXPECT_EQ(records[5].type, '0');
        EXPECT_TRUE(engine_tests(archive));
        EXPECT_NE(command_output("bsdtar -tf " + shell_word(archive)).find("photos/été.jpg"), std::string::npos);
    }
}

TEST(TarWriter, GzipHeaderAndRepeatableBytes) {
    TempDir dir;
    make_sample_tree(dir / "tree");
    struct Case {
        uint32_t level;
        uint8_t extra_flags;
    };
    // gzip's extra-flags byte is 4 for the fastest coding and 2 for the strongest, so it must
    // follow the level: 0 and 1 give 4, 6 gives 0, 9 and 12 give 2.
    for (const Case& c : {Case{0, 4}, Case{1, 4}, Case{6, 0}, Case{9, 2}, Case{12, 2}}) {
        SCOPED_TRACE(c.level);
        auto first = dir / fmt::format("a{}.tar.gz", c.level);
        auto second = dir / fmt::format("b{}.tar.gz", c.level);
        ASSERT_TRUE(pack({dir / "tree"}, first, PackFormat::TarGz, c.level));
        ASSERT_TRUE(pack({dir / "tree"}, second, PackFormat::TarGz, c.level));
        const std::string bytes = read_file(first);
        EXPECT_EQ(bytes, read_file(second));
        EXPECT_EQ(bytes.substr(4, 4), std::string(4, '\0'));  // mtime 0
        EXPECT_EQ(static_cast<uint8_t>(bytes[8]), c.extra_flags);
        EXPECT_EQ(static_cast<uint8_t>(bytes[9]), 255);
    }
    // Level 12 must code exactly as level 9 does. This reads archives the loop left behind, so
    // both levels have to stay among its cases.
    EXPECT_EQ(read_file(dir / "a9.tar.gz"), read_file(dir / "a12.tar.gz"));
    // One zstd frame without a checksum: the frame header's checksum flag (bit 2) is clear.
    ASSERT_TRUE(pack({dir / "tree"}, dir / "t.tar.zst", PackFormat::TarZst, 6));
    // Byte 4 is the first one after zstd's four-byte magic number.
    EXPECT_EQ(static_cast<uint8_t>(read_file(dir / "t.tar.zst")[4]) & 0x04, 0);
}

// Many chunks and several batches of the parallel coders join into one
// stream that the tools and the engine read whole, with the same bytes each run.
TEST(TarWriter, LargeStreamsStayWholeAndRepeatable) {
    TempDir dir;
    fs::create_directory(dir / "big");
    write_file(dir / "big" / "text", text_data(24 << 20, 7));
    write_file(dir / "big" / "tail", text_data(1000, 8));
    for (PackFormat format : {PackFormat::TarGz, PackFormat::TarZst}) {
        SCOPED_TRACE(pack_extension(format));
        auto first = dir / ("a." + std::string(pack_extension(format)));
        auto second = dir / ("b." + std::string(pack_extension(format)));
        ASSERT_TRUE(pack({dir / "big"}, first, format, 1));
        ASSERT_TRUE(pack({dir / "big"}, second, format, 1));
        EXPECT_EQ(read_file(first), read_file(second));
        EXPECT_TRUE(engine_tests(first));
        const std::string decompress = format == PackFormat::TarGz ? "gzip" : "zstd";
        // Each format unpacks into a fresh folder, removed at the end of the pass, so the diff
        // can't be satisfied by files the other format left.
        fs::create_directory(dir / "x");
        ASSERT_EQ(run_command("cd " + shell_word(dir / "x") + " && tar -I " + decompress + " -xf " + shell_word(first)), 0);
        EXPECT_EQ(run_command("diff -r " + shell_word(dir / "big") + " " + shell_word(dir / "x" / "big")), 0);
        fs::remove_all(dir / "x");
    }
}

}  // namespace
}  // namespace vantrel::testing
