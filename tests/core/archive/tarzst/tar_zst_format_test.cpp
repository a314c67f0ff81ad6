/*
 * Builds zstd-compressed tars with shell commands, plans each one with plan_tar_zst and walks the
 * tar stream that the plan's reader offers. A full walk yields a transcript, the offsets it passed
 * and the points at which it could be resumed. Those points are fed back through a second plan and
 * walk, whose transcript must equal the tail of the first. The remaining tests cover what planning
 * reports or refuses: frames that block freeing, damaged archives, and resume points that do not
 * match the plan.
 */
#include "core/archive/tarzst/tar_zst_format.h"

#include "tests/core/archive/tarxz/tar_walk_transcript.h"

#include <tbb/task_arena.h>

#include <algorithm>
#include <set>

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using namespace vantrel::testing;

// The tar cut into pieces of 300 KB, each its own frame.
constexpr const char* several_frames =
    "cd $(dirname OUT) && rm -f piece.* && split -b 300K TAR piece. && for p in piece.*; do zstd -q -c $p; done > OUT";

class TarZstTest : public CompressedTarTest {
protected:
    // Casting to a reference makes a reader of another type throw std::bad_cast and fail the test,
    // where a pointer cast would give null. The result refers into the reader, so the
    // OpenedArchive must outlive it.
    static const ZstdFrames& frames_of(const OpenedArchive& opened) {
        return dynamic_cast<const TarZstFormat&>(*opened.reader).frames();
    }
};

TEST_F(TarZstTest, PlansAndResumesAtEveryFrameStart) {
    fs::path archive = make("a.tar.zst", several_frames);
    Result<OpenedArchive> opened = plan_tar_zst(open(archive), std::nullopt);
    ASSERT_TRUE(opened) << opened.error().full_text();
    EXPECT_EQ(opened->format, "tar.zst");
    // The tail starts at the file's size, so nothing may follow the last frame.
    EXPECT_EQ(opened->tail_start, fs::file_size(archive));
    ASSERT_EQ(opened->parts.size(), 1u);
    EXPECT_EQ(opened->parts[0].entries.size(), 6u);
    EXPECT_EQ(opened->reader->format_blocker(), std::nullopt);
    const TarStreamOpener& opener = *opened->reader->as_tar_stream();
    EXPECT_EQ(opener.stream_layout().total, 2002944u + 4096u + 303104u);

    const ZstdFrames& frames = frames_of(*opened);
    // The sizes above add up to 2310144 bytes. A 300K piece is 307200 bytes, so split makes seven
    // full pieces and an eighth of 159744, one frame for each.
    ASSERT_GE(frames.frames.size(), 7u);
    std::set<uint64_t> starts;
    for (const ZstdFrame& f : frames.frames) starts.insert(f.start);

    Result<Walk> full = walk(opener, std::nullopt, true);
    ASSERT_TRUE(full) << full.error().full_text();
    EXPECT_TRUE(std::is_sorted(full->offsets.begin(), full->offsets.end()));
    // The set drops repeats, so a start may be reported more than once, but none may be missing
    // and no other offset may appear.
    EXPECT_EQ(std::set<uint64_t>(full->offsets.begin(), full->offsets.end()), starts);
    // A frame start need not give a resume point, but at most two may go without: 8 frames need at
    // least 6 points.
    ASSERT_GE(full->points.size(), frames.frames.size() - 2);
    // A point names its frame twice, by index and by bit position, and both must agree. The at()
    // call turns an index past the last frame into an exception instead of a stray read.
    for (const TakenPoint& taken : full->points) {
        EXPECT_EQ(taken.point.stream.kind, StreamKind::Zstd);
        EXPECT_EQ(taken.point.bit / 8, frames.frames.at(taken.point.stream.block).start);
    }

    for (size_t i = 0; i < full->points.size(); ++i) {
        const TakenPoint& taken = full->points[i];
        SCOPED_TRACE(taken.point.stream.block);
        Resume resume = resume_at(taken.point);
        // The same resume goes to the plan and then to the walk. The plan begins at the point's
        // frame, yet first_frame must still give that frame's number in the whole stream.
        Result<OpenedArchive> again = plan_tar_zst(open(released_copy(archive, taken.point.bit / 8)), resume);
        ASSERT_TRUE(again) << again.error().full_text();
        EXPECT_EQ(frames_of(*again).first_frame, taken.point.stream.block);
        Result<Walk> rest = walk(*again->reader->as_tar_stream(), resume, true);
        ASSERT_TRUE(rest) << rest.error().full_text();
        // transcript_at is where the point lies in the full transcript, so the resumed walk must
        // produce exactly what follows it. Comparing inside ASSERT_TRUE keeps a mismatch from
        // printing both long transcripts.
        ASSERT_TRUE(rest->transcript == std::string_view(full->transcript).substr(taken.transcript_at));
        // Later points count their frames over the whole stream.
        ASSERT_EQ(rest->points.size(), full->points.size() - i - 1);
        // The point resumed from is not offered again. With 7 points and i = 2, the resumed walk
        // offers 4, and its point 0 must match point 3 of the full walk.
        for (size_t j = 0; j < rest->points.size(); ++j) {
            EXPECT_EQ(rest->points[j].point.stream.block, full->points[i + 1 + j].point.stream.block);
            EXPECT_EQ(rest->points[j].point.bit, full->points[i + 1 + j].point.bit);
        }
    }
}

// Frames decoded whole on the pool, or on a thread of their own a stretch at
// a time (one processor; one frame on any number): each walk gives the same
// bytes, offers its points at frame starts only, and resumes at each of them
// to the rest of its bytes. Frames of exactly one stretch's output and an
// empty frame test the stretches' edges.
TEST_F(TarZstTest, EveryDecodeResumesAtEveryFrameStartItOffers) {
    // Random bytes hardly compress, and 9500000 of them are more than two 4M pieces (8388608
    // bytes), so the tar spans several stretches.
    ASSERT_EQ(run_command("head -c 9500000 /dev/urandom > " + (src / "noise.bin").string()), 0);
    // The first piece gets a frame of its own, then empty input makes a frame with no output, then
    // the other pieces follow. The empty frame's start still has to appear among the walk's
    // offsets.
    const std::string stretch_frames =
        "cd $(dirname OUT) && rm -f piece.* && split -b 4M TAR piece. && { zstd -q -c piece.aa && "
        "zstd -q -c < /dev/null && for p in piece.a[b-z]; do zstd -q -c $p; done; } > OUT";
    const std::string cases[] = {several_frames, stretch_frames, "zstd -q -c TAR > OUT"};
    for (const std::string& command : cases) {
        fs::path archive = make("a.tar.zst", command);
        // Declared outside the processor loop, so the first successful walk sets it and the run on
        // one processor is compared with the same bytes.
        std::optional<std::string> transcript;
        for (bool one_processor : {false, true}) {
            SCOPED_TRACE(command + (one_processor ? ", one processor" : ""));
            // A failed ASSERT returns only from this lambda, so the remaining runs still take
            // place.
            auto check = [&] {
                Result<OpenedArchive> opened = plan_tar_zst(open(archive), std::nullopt);
                ASSERT_TRUE(opened) << opened.error().full_text();
                const TarStreamOpener& opener = *opened->reader->as_tar_stream();
                std::set<uint64_t> starts;
                for (const ZstdFrame& f : frames_of(*opened).frames) starts.insert(f.start);
                Result<Walk> full = walk(opener, std::nullopt, true);
                ASSERT_TRUE(full) << full.error().full_text();
                if (!transcript) transcript = full->transcript;
                EXPECT_TRUE(full->transcript == *transcript);
                EXPECT_EQ(std::set<uint64_t>(full->offsets.begin(), full->offsets.end()), starts);
                for (size_t i = 0; i < full->points.size(); ++i) {
                    const TakenPoint& taken = full->points[i];
                    SCOPED_TRACE(taken.point.stream.block);
                    EXPECT_EQ(taken.point.bit / 8, frames_of(*opened).frames.at(taken.point.stream.block).start);
                    Resume resume = resume_at(taken.point);
                    Result<OpenedArchive> again =
                        plan_tar_zst(open(released_copy(archive, taken.point.bit / 8)), resume);
                    ASSERT_TRUE(again) << again.error().full_text();
                    Result<Walk> rest = walk(*again->reader->as_tar_stream(), resume, true);
                    ASSERT_TRUE(rest) << rest.error().full_text();
                    ASSERT_TRUE(rest->transcript == std::string_view(full->transcript).substr(taken.transcript_at));
                    ASSERT_EQ(rest->points.size(), full->points.size() - i - 1);
                }
            };
            // An arena of one slot leaves the calling thread to run the check, with a concurrency
            // of 1 for the code inside it.
            if (one_processor)
                tbb::task_arena(1).execute(check);
            else
                check();
        }
    }
}

TEST_F(TarZstTest, BlocksFramesItCannotFreeSafely) {
    // The third case splits the tar after byte 1000000; tail counts from 1, hence 1000001. Its
    // first frame has a checksum and its second has none, so one bare frame is enough to block the
    // archive.
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"zstd -q -c TAR > OUT",
         "the archive's whole tar is inside one zstd frame, so nothing of the archive can be freed as it is extracted"},
        {"zstd -q --no-check -c TAR > OUT",
         "the archive's whole tar is inside one zstd frame and its frames carry no checksum, so nothing of it can be "
         "freed as it is extracted"},
        {"head -c 1000000 TAR | zstd -q -c > OUT && tail -c +1000001 TAR | zstd -q --no-check -c >> OUT",
         "the archive's zstd frames do not all carry a checksum, so damage inside them could not be detected before "
         "the bytes behind are freed"},
    };
    for (const auto& [command, expected] : cases) {
        SCOPED_TRACE(command);
        Result<OpenedArchive> opened = plan_tar_zst(open(make("a.tar.zst", command)), std::nullopt);
        // A blocker does not make planning fail: the plan succeeds and the reader reports the
        // reason separately.
        ASSERT_TRUE(opened) << opened.error().full_text();
        EXPECT_EQ(opened->reader->format_blocker(), expected);
    }
}

TEST_F(TarZstTest, PlanFailuresNameTheArchiveAndTheFrame) {
    fs::path archive = make("a.tar.zst", several_frames);
    Result<OpenedArchive> opened = plan_tar_zst(open(archive), std::nullopt);
    ASSERT_TRUE(opened);
    const ZstdFrames& frames = frames_of(*opened);
    fs::path bad_sum = dir / "sum.tar.zst";
    fs::copy_file(archive, bad_sum);
    // A zstd frame with a checksum ends in its four checksum bytes, so this flip leaves the
    // frame's structure and data intact and shows only once the frame is decoded. Index 1 here is
    // "zstd frame 2" in the message, which counts from 1.
    flip_byte(bad_sum, frames.frames[1].end - 2);
    fs::path cut = dir / "cut.tar.zst";
    fs::copy_file(archive, cut);
    // Keeps two whole frames and 100 bytes of the third, so this archive fails earlier, while the
    // structure is read.
    fs::resize_file(cut, frames.frames[2].start + 100);

    Result<OpenedArchive> failed = plan_tar_zst(open(bad_sum), std::nullopt);
    ASSERT_FALSE(failed);
    EXPECT_TRUE(failed.error().is(ErrorKind::Damaged));
    std::string text = failed.error().full_text();
    // rfind with position 0 can match only at the start, so a result of 0 means the text begins
    // with this prefix.
    EXPECT_EQ(text.rfind("checking sum.tar.zst (nothing was changed): ", 0), 0u) << text;
    EXPECT_NE(text.find("zstd frame 2; the archive is damaged: Restored data doesn't match checksum"), std::string::npos)
        << text;

    failed = plan_tar_zst(open(cut), std::nullopt);
    ASSERT_FALSE(failed);
    EXPECT_TRUE(failed.error().is(ErrorKind::Damaged));
    EXPECT_EQ(failed.error().full_text().rfind(
                  "checking cut.tar.zst (nothing was changed): reading the zstd stream's structure: ", 0),
              0u)
        << failed.error().full_text();

    Result<bool> holds = zstd_stream_holds_tar(*open(archive));
    EXPECT_TRUE(holds && *holds);
    // These bytes are fewer than one 512-byte tar header. The answer must be a successful "no",
    // not an error, which is why the last check tests both holds and its value.
    testing::write_file(dir / "short", std::string(262, 'a'));
    ASSERT_EQ(run_command("zstd -q " + (dir / "short").string()), 0);
    holds = zstd_stream_holds_tar(*open(dir / "short.zst"));
    EXPECT_TRUE(holds && !*holds);
}

TEST_F(TarZstTest, RefusesResumePointsThatDoNotFit) {
    fs::path archive = make("a.tar.zst", several_frames);
    Result<OpenedArchive> opened = plan_tar_zst(open(archive), std::nullopt);
    ASSERT_TRUE(opened);
    const ZstdFrames& frames = frames_of(*opened);
    const TarStreamOpener& opener = *opened->reader->as_tar_stream();
    // Builds a resume point at a frame's start, with the byte offset turned into bits: a frame at
    // byte 1000 gives 8000. Each refused case below departs from a fitting point in one respect.
    auto point_at = [&](uint64_t frame, uint64_t written = 0) {
        StreamPoint p;
        p.kind = StreamKind::Zstd;
        p.block = frame;
        return Resume{0, written, frames.frames.at(frame).start * 8, 0, p};
    };
    Resume xz = point_at(0);
    xz.stream->kind = StreamKind::Xz;
    // The empty Resume carries no stream point at all. The last entry is the control: the same
    // helper with frame 0 and nothing written must open, so the refusals come from the altered
    // values.
    const std::pair<Resume, std::string> cases[] = {
        {Resume{}, "the journal's resume point does not belong to a compressed tar"},
        {xz, "the journal's resume point belongs to an xz block of a tar, not this archive's"},
        // This plan was made from the start, so its first frame starts at 0.
        {point_at(2), "the journal's resume point is inconsistent; the archive will not be modified"},
        {point_at(0, 5), "the journal's resume point claims a file is open where none is; the archive will not be modified"},
        {point_at(0), "opened"},
    };
    for (const auto& [resume, expected] : cases) {
        SCOPED_TRACE(expected);
        Result<std::unique_ptr<TarWalker>> walker = opener.open_walker(resume);
        // Success is mapped to the word "opened", so a single comparison covers both outcomes and
        // checks the whole error text.
        EXPECT_EQ(walker ? std::string("opened") : walker.error().full_text(), expected);
    }
}

}  // namespace
}  // namespace vantrel
