/*
 * Plans real tar.xz archives, built by shell commands from the fixture's source tree, and checks
 * the plan, the walk over its tar and the errors. Planning yields an OpenedArchive whose reader
 * gives both the xz index and the TarStreamOpener that starts walks. References to that stream and
 * opener come from the reader, so the OpenedArchive must outlive them. A first walk collects
 * resume points; a second plan and walk then start from a copy with the earlier bytes zeroed. The
 * remaining tests cover archives that open but cannot be freed, archives that planning refuses,
 * and resume points that do not fit. The tests need tar and xz on the path.
 */
#include "core/archive/tarxz/tar_xz_format.h"

#include "tests/core/archive/tarxz/tar_walk_transcript.h"

#include <algorithm>
#include <set>

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using namespace vantrel::testing;

class TarXzTest : public CompressedTarTest {
protected:
    // The cast throws if the reader is of another type, and at(0) throws if the index holds no
    // stream, so a wrong plan fails the test here. The reference points into the reader's own
    // index.
    const XzStream& stream_of(const OpenedArchive& opened) {
        return dynamic_cast<const TarXzFormat&>(*opened.reader).index().streams.at(0);
    }
};

TEST_F(TarXzTest, PlansAndResumesAtEveryBlockStart) {
    fs::path archive = make("a.tar.xz", "xz -1 --block-size=256KiB -c TAR > OUT");
    Result<OpenedArchive> opened = plan_tar_xz(open(archive), std::nullopt);
    ASSERT_TRUE(opened) << opened.error().full_text();
    EXPECT_EQ(opened->format, "tar.xz");
    EXPECT_EQ(opened->tail_start, fs::file_size(archive));
    ASSERT_EQ(opened->parts.size(), 1u);
    std::vector<std::string> names;
    for (const PlanEntry& e : opened->parts[0].entries) names.push_back(e.path.string() + ":" + std::to_string(e.size));
    EXPECT_EQ(names, (std::vector<std::string>{"big.txt:2000000", "folder:0", "folder/small.txt:6", "empty:0",
                                               "noise.bin:300000", "link:16"}));
    EXPECT_EQ(opened->reader->format_blocker(), std::nullopt);
    const TarStreamOpener& opener = *opened->reader->as_tar_stream();
    // The total equals the file sizes rounded up to 4096 bytes: 2,000,000 becomes 489 * 4096 =
    // 2,002,944, 6 becomes 4096, and 300,000 becomes 74 * 4096 = 303,104. The folder, the empty
    // file and the link add nothing.
    EXPECT_EQ(opener.stream_layout().total, 2002944u + 4096u + 303104u);

    const XzStream& stream = stream_of(*opened);
    // The tar is a little over 2.3 MB, which 256 KiB blocks split into about nine, enough for
    // boundaries both inside big.txt and after it.
    ASSERT_GE(stream.blocks.size(), 8u);
    std::set<uint64_t> starts;
    for (const XzBlock& b : stream.blocks) starts.insert(b.start);

    Result<Walk> full = walk(opener, std::nullopt, true);
    ASSERT_TRUE(full) << full.error().full_text();
    // The offset to keep moves from one block start to the next, never back.
    EXPECT_TRUE(std::is_sorted(full->offsets.begin(), full->offsets.end()));
    // Set equality checks both directions: no offset lies anywhere but at a block start, and no
    // block start is skipped, the first one included.
    EXPECT_EQ(std::set<uint64_t>(full->offsets.begin(), full->offsets.end()), starts);
    // Every boundary but those inside a header's records offers a point.
    ASSERT_GE(full->points.size(), stream.blocks.size() - 2);
    bool in_file = false;
    for (const TakenPoint& taken : full->points) {
        uint64_t byte = taken.point.bit / 8;
        // Points count in bits, but an xz block starts on a whole byte.
        EXPECT_EQ(taken.point.bit % 8, 0u);
        EXPECT_EQ(byte, stream.blocks.at(taken.point.stream.block).start);
        EXPECT_GT(taken.point.stream.block, 0u);
        EXPECT_EQ(taken.point.stream.kind, StreamKind::Xz);
        // A nonzero written count marks a point inside a file. At least one is required, so that
        // the resume loop below also covers continuing a half-written file.
        in_file |= taken.point.written != 0;
    }
    EXPECT_TRUE(in_file);

    for (const TakenPoint& taken : full->points) {
        SCOPED_TRACE(taken.point.stream.block);
        Resume resume = resume_at(taken.point);
        // Everything before the point is zeros in this copy, so success shows that neither
        // planning nor walking still needs those bytes.
        Result<OpenedArchive> again = plan_tar_xz(open(released_copy(archive, taken.point.bit / 8)), resume);
        ASSERT_TRUE(again) << again.error().full_text();
        Result<Walk> rest = walk(*again->reader->as_tar_stream(), resume, false);
        ASSERT_TRUE(rest) << rest.error().full_text();
        // The resumed text must equal the tail of the full one from where the point was taken.
        // Comparing inside ASSERT_TRUE keeps a failure from printing megabytes of text.
        ASSERT_TRUE(rest->transcript == std::string_view(full->transcript).substr(taken.transcript_at));
    }
}

TEST_F(TarXzTest, BlocksItCannotFreeSafely) {
    // An empty optional means that nothing blocks freeing. A single block and a missing check are
    // separate reasons, and the fourth case has both, with a message of its own.
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"xz -1 --block-size=256KiB -c TAR > OUT", std::nullopt},
        {"xz -1 --check=crc32 --block-size=256KiB -c TAR > OUT", std::nullopt},
        {"xz -1 -c TAR > OUT",
         "the archive's whole tar is inside one xz block, so nothing of the archive can be freed as it is extracted"},
        {"xz -1 --check=none -c TAR > OUT",
         "the archive's whole tar is inside one xz block and its blocks carry no check, so nothing of it can be freed "
         "as it is extracted"},
        {"xz -1 --check=none --block-size=256KiB -c TAR > OUT",
         "the archive's xz blocks carry no check, so damage inside them could not be detected before the bytes "
         "behind are freed"},
    };
    for (const auto& [command, expected] : cases) {
        SCOPED_TRACE(command);
        Result<OpenedArchive> opened = plan_tar_xz(open(make("a.tar.xz", command)), std::nullopt);
        // Planning succeeds in all five cases; the blocker is a property of the opened reader, not
        // a planning error.
        ASSERT_TRUE(opened) << opened.error().full_text();
        EXPECT_EQ(opened->reader->format_blocker(), expected);
    }
}

TEST_F(TarXzTest, PlanFailuresNameTheArchiveAndTheBlock) {
    fs::path archive = make("a.tar.xz", "xz -1 --block-size=256KiB -c TAR > OUT");
    Result<OpenedArchive> opened = plan_tar_xz(open(archive), std::nullopt);
    ASSERT_TRUE(opened);
    const XzStream& stream = stream_of(*opened);
    fs::path crc32 = make("b.tar.xz", "xz -1 --check=crc32 --block-size=256KiB -c TAR > OUT");
    Result<OpenedArchive> crc32_plan = plan_tar_xz(open(crc32), std::nullopt);
    ASSERT_TRUE(crc32_plan);
    // Messages count blocks from one, so damage at index 2 is reported as block 3, and index 1
    // below as block 2.
    flip_byte(crc32, stream_of(*crc32_plan).blocks[2].check_offset);
    fs::path bad_check = dir / "check.tar.xz";
    fs::copy_file(archive, bad_check);
    // The copy has the same layout, so offsets from the original's index apply to it. The fourth
    // byte of the check is hit here, not the first.
    flip_byte(bad_check, stream.blocks[1].check_offset + 3);
    fs::path cut = dir / "cut.tar.xz";
    fs::copy_file(archive, cut);
    // Dropping four bytes removes the footer's flags and magic. Appending YZ restores only the
    // magic, so the 12-byte footer is read from two bytes too early and its CRC32 cannot match.
    fs::resize_file(cut, fs::file_size(cut) - 4);
    testing::write_file(dir / "tail", "YZ");
    ASSERT_EQ(run_command("cat " + (dir / "tail").string() + " >> " + cut.string()), 0);
    fs::path sha = make("sha.tar.xz", "xz -1 --check=sha256 -c TAR > OUT");
    fs::path two = make("two.tar.xz", "xz -1 -c TAR > OUT && xz -1 -c TAR >> OUT");

    const struct {
        fs::path path;
        bool unsupported;
        std::string text;
    } cases[] = {
        {bad_check, false, "checking check.tar.xz (nothing was changed): the archive's block 2 fails its CRC-64 check; it is damaged"},
        {crc32, false, "checking b.tar.xz (nothing was changed): the archive's block 3 fails its CRC-32 check; it is damaged"},
        {cut, false, "checking cut.tar.xz (nothing was changed): reading the xz stream's structure: the stream footer CRC32 does not match"},
        {sha, true, "checking sha.tar.xz (nothing was changed): the archive checks every xz block with SHA-256, which is "
                    "not supported. xz's default --check=crc64, or --check=crc32, works"},
        {two, true, "checking two.tar.xz (nothing was changed): the archive holds 2 xz streams one after another, which "
                    "is not supported. Extract them as separate archives"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.filename());
        Result<OpenedArchive> failed = plan_tar_xz(open(c.path), std::nullopt);
        ASSERT_FALSE(failed);
        EXPECT_EQ(failed.error().full_text(), c.text);
        EXPECT_TRUE(failed.error().is(c.unsupported ? ErrorKind::Unsupported : ErrorKind::Damaged));
        // The probe decodes only the first block.
        if (c.unsupported) {
            EXPECT_FALSE(xz_stream_holds_tar(*open(c.path)));
        }
    }
    EXPECT_TRUE(xz_stream_holds_tar(*open(archive)));
    testing::write_file(dir / "text", text_data(10'000, 4));
    ASSERT_EQ(run_command("xz -k " + (dir / "text").string()), 0);
    // This is a sound xz stream, but its content is plain text, so the probe has to look at the
    // decoded bytes.
    EXPECT_FALSE(xz_stream_holds_tar(*open(dir / "text.xz")));
}

TEST_F(TarXzTest, RefusesResumePointsThatDoNotFit) {
    fs::path archive = make("a.tar.xz", "xz -1 --block-size=256KiB -c TAR > OUT");
    Result<OpenedArchive> opened = plan_tar_xz(open(archive), std::nullopt);
    ASSERT_TRUE(opened);
    const XzStream& stream = stream_of(*opened);
    const TarStreamOpener& opener = *opened->reader->as_tar_stream();
    auto point_at = [&](uint64_t block, uint64_t written = 0) {
        StreamPoint p;
        p.kind = StreamKind::Xz;
        p.block = block;
        // An index past the last block has no start to look up; zero stands in, since the block
        // number alone must get the point refused.
        uint64_t start = block < stream.blocks.size() ? stream.blocks[block].start : 0;
        return Resume{0, written, start * 8, 0, p};
    };
    Resume zstd = point_at(1);
    zstd.stream->kind = StreamKind::Zstd;
    Resume off = point_at(2);
    // Eight bits move the point one whole byte past the block's start.
    off.bit += 8;
    Resume bit_inside = point_at(2);
    // One extra bit vanishes when divided by eight, so this is caught only if the full bit
    // position is compared.
    bit_inside.bit += 1;
    const std::pair<Resume, std::string> cases[] = {
        {Resume{}, "the journal's resume point does not belong to a compressed tar"},
        {zstd, "the journal's resume point belongs to a zstd frame of a tar, not this archive's"},
        {point_at(stream.blocks.size()),
         fmt::format("the journal's resume point names block {}, which the archive's xz stream does not hold",
                     stream.blocks.size() + 1)},
        {off, "the journal's resume point is inconsistent; the archive will not be modified"},
        {bit_inside, "the journal's resume point is inconsistent; the archive will not be modified"},
        {point_at(2, 5), "the journal's resume point claims a file is open where none is; the archive will not be modified"},
    };
    for (const auto& [resume, expected] : cases) {
        SCOPED_TRACE(expected);
        Result<std::unique_ptr<TarWalker>> walker = opener.open_walker(resume);
        // A wrongly accepted point shows up as "opened" in the comparison, and error() is not
        // called on a success.
        EXPECT_EQ(walker ? std::string("opened") : walker.error().full_text(), expected);
    }

    // A point exists only right after a Point event.
    std::unique_ptr<TarWalker> walker = opener.open_walker(std::nullopt).value();
    // The first Data event comes from inside a block, where no resume point can be taken.
    while (!walker->next_event(100).value().is<TarEvent::Data>()) {
    }
    Result<TarResumePoint> mid_block = walker->resume_point();
    ASSERT_FALSE(mid_block);
    EXPECT_EQ(mid_block.error().full_text(), "the stream has no block a resume point could follow");
    // The first read decoded all of block 1 into the chunk, so block 2 is next.
    EXPECT_EQ(walker->resume_offset(), stream.blocks[1].start);
}

}  // namespace
}  // namespace vantrel
