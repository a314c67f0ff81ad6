// A 7z block whose files carry no CRC-32 of their own, only the block's: no
// file of the block gets its final name before the block's check passed,
// whether the block decodes in order or by its pieces side by side.
#include "core/archive/sevenz/sevenz_format.h"
#include "core/archive/sevenz/sevenz_pieces.h"
#include "core/engine/output_file.h"
#include "tests/core/archive/sevenz/sevenz_bytes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using namespace vantrel::testing;

class SevenZipBlockCrc : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(src);
        // Random bytes, which LZMA2 stores as they are: a flipped byte then
        // reaches the block's check, not the decoder.
        ASSERT_NO_FATAL_FAILURE(run_in(src, "for i in $(seq -w 1 60); do head -c 65536 /dev/urandom > f$i; done"));
        ASSERT_NO_FATAL_FAILURE(
            run_in(src, "7z a -bd -m0=LZMA2:d=1m:c=1m -mmt=4 -ms=on -mhc=off '" + made.string() + "' f*"));
        ASSERT_NO_FATAL_FAILURE(write_block_crc_only(made, archive));
        ASSERT_NO_FATAL_FAILURE(run_in(dir.path(), "7z t '" + archive.string() + "'"));
    }

    // Every part through one sink; the block by its pieces on four threads, or in order.
    Status extract(bool in_pieces) {
        auto opened = VT_TRY(plan_7z_file(archive));
        const auto& format = dynamic_cast<const SevenZipFormat&>(*opened.reader);
        auto streams = VT_TRY(opened.reader->entry_streams(1));
        ExtractSink sink(dest, nullptr, nullptr, nullptr);
        for (const Part& part : opened.parts) {
            if (!in_pieces || part.index == sevenz_no_block) {
                VT_TRY(streams->stream_part(part, sink));
                continue;
            }
            VolumeReader reader = open_volume_reader(format.volumes());
            if (!VT_TRY(extract_block_in_pieces(format, static_cast<size_t>(part.index), part, sink, reader, 4)))
                return error_msg_static("the block was not cut into pieces");
        }
        return ok_status();
    }

    std::vector<std::string> left_in_dest() {
        std::vector<std::string> names;
        if (fs::exists(dest))
            for (auto& e : fs::recursive_directory_iterator(dest))
                if (!e.is_directory()) names.push_back(e.path().lexically_relative(dest).string());
        return names;
    }

    TempDir dir;
    fs::path src = dir / "src";
    fs::path dest = dir / "dest";
    fs::path made = dir / "made.7z";
    fs::path archive = dir / "a.7z";
};

TEST_F(SevenZipBlockCrc, TheBlocksFilesAreFinalOnlyOnceItsCrcPassed) {
    const std::vector<Lzma2Piece> cut = lzma2_pieces_of(archive);
    ASSERT_GE(cut.size(), 3u);
    {
        auto opened = plan_7z_file(archive);
        ASSERT_TRUE(opened) << opened.error().full_text();
        const SevenZipHeader& h = dynamic_cast<const SevenZipFormat&>(*opened->reader).header();
        ASSERT_TRUE(h.folders[0].crc);
        for (const SevenZipFile& file : h.files) ASSERT_FALSE(file.crc) << file.entry.name;
    }
    for (bool in_pieces : {false, true}) {
        SCOPED_TRACE(in_pieces ? "by pieces" : "in order");
        fs::remove_all(dest);
        Status done = extract(in_pieces);
        ASSERT_TRUE(done) << done.error().full_text();
        EXPECT_EQ(tree_contents(dest), tree_contents(src));
    }

    {
        // One byte of the second piece's stored data (a chunk of stored bytes
        // with a dictionary reset begins it), every bit flipped.
        ASSERT_EQ(read_file(archive)[cut[1].packed_start], '\x01');
        std::fstream f(archive, std::ios::in | std::ios::out | std::ios::binary);
        const auto at = static_cast<std::streamoff>(cut[1].packed_start + 1000);
        f.seekg(at);
        const int byte = f.get();
        f.seekp(at);
        f.put(static_cast<char>(byte ^ 0xFF));
    }
    for (bool in_pieces : {false, true}) {
        SCOPED_TRACE(in_pieces ? "by pieces" : "in order");
        fs::remove_all(dest);
        Status done = extract(in_pieces);
        ASSERT_FALSE(done);
        const std::string text = done.error().full_text();
        EXPECT_TRUE(done.error().is(ErrorKind::Damaged)) << text;
        EXPECT_EQ(text, "checking 7z block 1 (60 files): the data is damaged (CRC-32 mismatch)");
        // Neither a file under its final name nor a working file stays.
        EXPECT_EQ(left_in_dest(), std::vector<std::string>{});
    }
}

}  // namespace
}  // namespace vantrel
