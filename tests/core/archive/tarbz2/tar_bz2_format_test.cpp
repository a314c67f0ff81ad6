/*
 * Tests the tar.bz2 reader on archives that the system's tar, bzip2 and pbzip2 build from one
 * small source folder. A walk turns the reader's events into a single text and notes how long that
 * text was at each resume point. A walk restarted from a point must then yield exactly the rest of
 * that text, even when the archive bytes before the point have been zeroed. Further tests check
 * the plan and its space figures, the loop that hands entries to a sink, and the exact errors for
 * resume points that do not fit and for a truncated archive.
 */
#include "core/archive/tarbz2/tar_bz2_format.h"

#include "core/archive/storage/volume_set.h"
#include "support/temp_dir.h"
#include "support/test_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using testing::text_data;
using testing::TempDir;

// Larger than the biggest bzip2 block (900,000 bytes at level 9), so at every level used here a
// block boundary falls inside big.txt and a point can be taken in the middle of a file.
constexpr size_t big_size = 1'500'000;

// Ties a point to its place in the full walk: the text from transcript_at onward is what a walk
// resumed at the point has to reproduce.
struct TakenPoint {
    TarResumePoint point;
    size_t transcript_at;  // length of the transcript when the point was taken
};

// Everything a walk yields as one text: headers and ends as marker lines,
// file data as it comes.
struct Walk {
    std::string transcript;
    std::vector<TakenPoint> points;
};

// Each test gets a fresh fixture, so it has its own temporary folder and source tree. Archives
// made twice under one name within a test replace each other.
class TarBz2Test : public ::testing::Test {
protected:
    TempDir dir;
    fs::path src = dir / "src";

    void SetUp() override {
        fs::create_directories(src / "folder");
        testing::write_file(src / "big.txt", text_data(big_size, 1));
        testing::write_file(src / "folder" / "small.txt", "hello\n");
        testing::write_file(src / "empty", "");
        // Data that barely compresses, as a contrast to the text file. The generator starts from a
        // fixed seed, so every run gets the same bytes. The seed must not be 0, because the shifts
        // and xors would then yield only zeros.
        std::string noise(300'000, '\0');
        uint64_t x = 99;
        for (char& c : noise) x ^= x << 13, x ^= x >> 7, x ^= x << 17, c = static_cast<char>(x >> 32);
        testing::write_file(src / "noise.bin", noise);
        fs::create_symlink("folder/small.txt", src / "link");
        // A second name for big.txt. It comes last in the tar command lines, so tar stores the
        // data under big.txt and writes this one as a link entry.
        fs::create_hard_link(src / "big.txt", src / "hard");
    }

    // The source folder's tar compressed by `command` ("TAR", "OUT" and "SRC"
    // are replaced).
    fs::path make(const std::string& name, std::string command) {
        // The plain tar is rebuilt on every call, even when the command packs the folder itself
        // and never mentions TAR.
        fs::path tar = dir / "plain.tar", out = dir / name;
        EXPECT_EQ(testing::run_command("tar -C " + src.string() + " -cf " + tar.string() +
                                       " big.txt folder empty noise.bin link hard"),
                  0);
        for (auto [key, value] : {std::pair{"TAR", tar.string()}, std::pair{"OUT", out.string()},
                                  std::pair{"SRC", src.string()}})
            for (size_t at; (at = command.find(key)) != std::string::npos;) command.replace(at, strlen(key), value);
        EXPECT_EQ(testing::run_command(command), 0) << command;
        return out;
    }

    // Records the file size at the moment of the call, so an archive must be cut or overwritten
    // before it is opened here.
    static std::shared_ptr<const VolumeSet> open(const fs::path& path) {
        Result<VolumeSet> set = open_volume_set(VolumeList{Volume{path, 0, fs::file_size(path)}}, ArchiveUse::Read);
        EXPECT_TRUE(set) << set.error().full_text();
        return std::make_shared<const VolumeSet>(std::move(*set));
    }

    // Walks to the end; with `take_points`, takes a resume point at every Point.
    static Result<Walk> walk(const TarBz2Format& format, const std::optional<Resume>& resume, bool take_points) {
        // A refused resume point and a later decoding error both leave through VT_TRY, so callers
        // see either one as the error of the returned Result.
        std::unique_ptr<TarWalker> walker = VT_TRY(format.open_walker(resume));
        Walk w;
        bool first = true;
        for (;;) {
            TarEvent event = VT_TRY(walker->next_event(1 << 20));
            if (auto* h = std::get_if<TarEvent::Header>(&event.value)) {
                // A walk resumed inside a file repeats that file's header first.
                if (!(first && h->written != 0))
                    w.transcript += "\n[" + h->entry.path.string() + " " + std::to_string(h->entry.size) + "]\n";
            } else if (auto* d = std::get_if<TarEvent::Data>(&event.value)) {
                // The bytes are appended without a chunk mark, so the transcript does not depend
                // on how the data was split into events.
                w.transcript.append(reinterpret_cast<const char*>(d->bytes.data()), d->bytes.size());
            } else if (event.is<TarEvent::EntryEnd>()) {
                w.transcript += "\n[end]\n";
            } else if (event.is<TarEvent::Point>()) {
                if (take_points) {
                    TarResumePoint point = VT_TRY(walker->resume_point());
                    // The offset is the byte that holds the point's bit, rounded down: bit 13 lies
                    // in byte 1, so byte 1 is still needed and only byte 0 can go.
                    EXPECT_EQ(walker->resume_offset(), point.bit / 8);
                    w.points.push_back(TakenPoint{std::move(point), w.transcript.size()});
                }
            } else {
                // Asking again after the end must give End once more, not an error.
                EXPECT_TRUE(walker->next_event(1).value().is<TarEvent::End>());
                return w;
            }
            first = false;
        }
    }

    static Resume resume_at(const TarResumePoint& p) { return Resume{0, p.written, p.bit, 0, p.stream}; }
};

TEST_F(TarBz2Test, PlansEveryEntryAsOnePart) {
    fs::path archive = make("a.tar.bz2", "tar -C SRC -cjf OUT big.txt folder empty noise.bin link hard");
    Result<OpenedArchive> opened = plan_tar_bz2(open(archive), std::nullopt);
    ASSERT_TRUE(opened) << opened.error().full_text();
    EXPECT_EQ(opened->format, "tar.bz2");
    EXPECT_EQ(opened->tail_start, fs::file_size(archive));
    ASSERT_EQ(opened->parts.size(), 1u);
    std::vector<std::string> names;
    // The link's size is the length of its target, folder/small.txt, which is 16 characters. The
    // hard link is listed with the full size of the file it points to.
    for (const PlanEntry& e : opened->parts[0].entries) names.push_back(e.path.string() + ":" + std::to_string(e.size));
    EXPECT_EQ(names, (std::vector<std::string>{"big.txt:1500000", "folder:0", "folder/small.txt:6", "empty:0",
                                               "noise.bin:300000", "link:16", "hard:1500000"}));
    ASSERT_NE(opened->reader->as_tar_stream(), nullptr);
    const StreamSpace& space = opened->reader->as_tar_stream()->stream_layout();
    // File sizes rounded up to 4096 bytes: big.txt takes 367 blocks (1,503,232), small.txt takes
    // one, noise.bin takes 74 (303,104). The folder, the empty file and both links add nothing.
    EXPECT_EQ(space.total, 1'503'232u + 4096u + 303'104u);
    EXPECT_GT(space.largest_step, 0u);
    // The blocks the plan confirmed, for the extraction to decode without a search.
    const auto& format = dynamic_cast<const TarBz2Format&>(*opened->reader);
    ASSERT_NE(format.planned_blocks(), nullptr);
    EXPECT_GE(format.planned_blocks()->blocks().size(), 2u);
}

TEST_F(TarBz2Test, ResumesAtEveryPointAfterTheBytesBeforeItAreGone) {
    const std::pair<const char*, const char*> kinds[] = {
        {"tar -cjf", "tar -C SRC -cjf OUT big.txt folder empty noise.bin link hard"},
        {"bzip2 -1", "bzip2 -1 -c TAR > OUT"},
        // Two streams, each half of the tar, cut inside big.txt.
        {"two streams", "head -c 700000 TAR | bzip2 -1 -c > OUT && tail -c +700001 TAR | bzip2 -9 -c >> OUT"},
        {"pbzip2", "pbzip2 -1 -p2 -c TAR > OUT"},
    };
    for (auto [name, command] : kinds) {
        SCOPED_TRACE(name);
        fs::path archive = make("a.tar.bz2", command);
        uint64_t size = fs::file_size(archive);
        TarBz2Format format(std::nullopt, open(archive));
        Result<Walk> full = walk(format, std::nullopt, true);
        ASSERT_TRUE(full) << full.error().full_text();
        ASSERT_GE(full->points.size(), 2u);
        bool later_stream = false, in_file = false, unaligned = false;
        for (const TakenPoint& taken : full->points) {
            const StreamPoint& stream = taken.point.stream;
            EXPECT_EQ(stream.kind, StreamKind::Bzip2);
            ASSERT_TRUE(stream.level && stream.combined_crc);
            // At the start of a stream no block has been added to the combined CRC yet, so it is
            // 0, and a stream always starts on a whole byte.
            if (stream.member_start) {
                EXPECT_EQ(*stream.combined_crc, 0u);
                EXPECT_EQ(taken.point.bit % 8, 0u);
                // Leaves out the start of the archive and its very end, so only the start of a
                // second or later stream counts.
                later_stream |= taken.point.bit > 0 && taken.point.bit / 8 < size;
            }
            in_file |= taken.point.written != 0;
            unaligned |= taken.point.bit % 8 != 0;
        }
        // Only the two-stream and pbzip2 archives hold more than one stream. The names are
        // compared as string views because == on two char pointers would compare addresses.
        EXPECT_EQ(later_stream, std::string_view(name) != "tar -cjf" && std::string_view(name) != "bzip2 -1");
        EXPECT_TRUE(in_file);
        // Blocks are packed bit by bit, and level 1 cuts this tar into many of them, so some start
        // inside a byte. The archives with fewer blocks are not held to this.
        if (std::string_view(name) == "bzip2 -1") {
            EXPECT_TRUE(unaligned);
        }

        for (const TakenPoint& taken : full->points) {
            SCOPED_TRACE(taken.point.bit);
            // Release what the engine would: every byte before the point's byte.
            fs::path copy = dir / "released.tar.bz2";
            fs::copy_file(archive, copy, fs::copy_options::overwrite_existing);
            {
                // Opening for both reading and writing keeps the rest of the file; opening for
                // output alone would empty it.
                std::fstream f(copy, std::ios::in | std::ios::out | std::ios::binary);
                // The byte that contains the point's bit stays, because its low-order part may
                // already belong to the block that starts there.
                std::string zeros(taken.point.bit / 8, '\0');
                f.write(zeros.data(), static_cast<std::streamsize>(zeros.size()));
            }
            // Planned from the point, so the walk decodes the blocks the plan confirmed.
            Result<OpenedArchive> planned = plan_tar_bz2(open(copy), resume_at(taken.point));
            ASSERT_TRUE(planned) << planned.error().full_text();
            // A reference into the reader that planned owns, so planned has to outlive the walk
            // below.
            const auto& released = dynamic_cast<const TarBz2Format&>(*planned->reader);
            ASSERT_NE(released.planned_blocks(), nullptr);
            Result<Walk> rest = walk(released, resume_at(taken.point), false);
            ASSERT_TRUE(rest) << rest.error().full_text();
            // Compared inside ASSERT_TRUE, so a mismatch does not print two texts of more than a
            // megabyte.
            ASSERT_TRUE(rest->transcript == std::string_view(full->transcript).substr(taken.transcript_at));
        }
    }
}

TEST_F(TarBz2Test, EntryLoopHandsEachEntryWithWhatIsLeftToWrite) {
    fs::path archive = make("a.tar.bz2", "bzip2 -1 -c TAR > OUT");
    auto volumes = open(archive);
    TarBz2Format plain(std::nullopt, volumes);
    Result<Walk> full = walk(plain, std::nullopt, true);
    ASSERT_TRUE(full);
    auto inside_big = std::find_if(full->points.begin(), full->points.end(),
                                   [](const TakenPoint& t) { return t.point.written != 0; });
    ASSERT_NE(inside_big, full->points.end());

    // A sink that reads only the first 10 bytes of each entry.
    struct Sink final : EntrySink {
        std::vector<std::string> seen;
        // Returns with most of a large entry unread. The loop must still find the next header,
        // which the count of seven entries below confirms.
        Status take_entry(const PlanEntry& entry, ByteReader& data) override {
            std::vector<std::byte> buf(10);
            size_t n = VT_TRY(data.read(buf));
            seen.push_back(entry.path.string() + ":" + std::to_string(entry.size) + ":" +
                           std::string(reinterpret_cast<const char*>(buf.data()), n).substr(0, 4));
            return ok_status();
        }
    };
    TarBz2Format resumed(resume_at(inside_big->point), volumes);
    Sink rest;
    Status ok = resumed.entry_streams(1).value()->stream_part(Part{}, rest);
    ASSERT_TRUE(ok) << ok.error().full_text();
    ASSERT_EQ(rest.seen.size(), 7u);
    // A resumed entry carries the size still to be written, and its data starts there: with
    // 100,000 bytes written, the size is 1,400,000 and the first characters are those at offset
    // 100,000.
    EXPECT_EQ(rest.seen[0], "big.txt:" + std::to_string(big_size - inside_big->point.written) + ":" +
                                text_data(big_size, 1).substr(inside_big->point.written, 4));
    // A symlink's data is its target path, so the sink reads the start of folder/small.txt.
    EXPECT_EQ(rest.seen[5], "link:16:fold");
}

TEST_F(TarBz2Test, RefusesResumePointsThatDoNotFit) {
    fs::path archive = make("a.tar.bz2", "bzip2 -1 -c TAR > OUT");
    uint64_t size = fs::file_size(archive);
    TarBz2Format format(std::nullopt, open(archive));
    Result<Walk> full = walk(format, std::nullopt, true);
    ASSERT_TRUE(full);
    // Takes a point at a block inside a stream, where level and combined CRC cannot be read from a
    // stream header at that place and must come from the point.
    auto inside = std::find_if(full->points.begin(), full->points.end(),
                               [](const TakenPoint& t) { return !t.point.stream.member_start; });
    ASSERT_NE(inside, full->points.end());
    const Resume block = resume_at(inside->point);
    // The start of the data, as a journal would hold it.
    StreamPoint first;
    first.kind = StreamKind::Bzip2;
    first.member_start = true;
    first.level = 9;
    first.combined_crc = 0;
    const Resume stream_start{0, 0, 0, 0, first};
    // The walk must succeed although the point says level 9 and the archive was made with level 1.
    ASSERT_TRUE(walk(format, stream_start, false));

    // Takes the point by value, so every case differs from the same base in just the one change it
    // names.
    auto changed = [](Resume r, auto change) {
        change(r);
        return r;
    };
    const std::string inconsistent =
        "the journal's bzip2 resume point is inconsistent; the archive was not changed. Restore the original "
        "journal before resuming";
    struct Case {
        const char* name;
        Resume resume;
        std::string expected;
    };
    const Case cases[] = {
        {"no stream point", changed(block, [](Resume& r) { r.stream.reset(); }),
         "the journal's resume point does not belong to a compressed tar"},
        {"an xz point", changed(block, [](Resume& r) { r.stream->kind = StreamKind::Xz; }),
         "the journal's resume point belongs to an xz block of a tar, not this archive's"},
        {"written between entries", changed(stream_start, [](Resume& r) { r.written = 5; }),
         "the journal's resume point claims a file is open where none is; the archive will not be modified"},
        {"no combined CRC", changed(block, [](Resume& r) { r.stream->combined_crc.reset(); }),
         "the journal lacks the bzip2 combined CRC; restore the original journal before resuming"},
        {"no level", changed(block, [](Resume& r) { r.stream->level.reset(); }),
         "the journal lacks the bzip2 level; restore the original journal before resuming"},
        {"past the end", changed(block, [&](Resume& r) { r.bit = (size + 1) * 8; }), inconsistent},
        {"level 0", changed(block, [](Resume& r) { r.stream->level = 0; }), inconsistent},
        {"level 10", changed(block, [](Resume& r) { r.stream->level = 10; }), inconsistent},
        {"a stream start inside a byte", changed(stream_start, [](Resume& r) { r.bit += 3; }), inconsistent},
        {"a stream start after blocks", changed(stream_start, [](Resume& r) { r.stream->combined_crc = 1; }),
         inconsistent},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All of these are refused when the walker is opened, before any event is asked for.
        Result<std::unique_ptr<TarWalker>> walker = format.open_walker(c.resume);
        ASSERT_FALSE(walker);
        EXPECT_EQ(walker.error().full_text(), c.expected);
    }

    // A point that passes the checks but does not fit the data fails on the
    // first read, by the block's header or its CRCs.
    auto walk_error = [&](const Resume& r) {
        Result<Walk> w = walk(format, r, false);
        return w ? std::string("walked") : w.error().full_text();
    };
    // The walker an extraction reads says only what it found: the archive may be cut by then.
    EXPECT_EQ(walk_error(changed(block, [](Resume& r) { r.bit += 1; })),
              fmt::format("the bzip2 block at bit {} has a damaged header", block.bit + 1));
    // Each later block rotates the running CRC and xors its own into it, so one flipped bit is
    // never lost and shows when the stream's stored value is compared.
    EXPECT_EQ(walk_error(changed(block, [](Resume& r) { *r.stream->combined_crc ^= 1; })),
              "the bzip2 stream is damaged (combined CRC mismatch)");

    // Points exist only right after a Point event, never with decoded bytes
    // still waiting in the walk.
    std::unique_ptr<TarWalker> walker = format.open_walker(std::nullopt).value();
    for (;;) {
        // The small limit leaves most of the decoded block waiting after the first Data event,
        // which is the state in which a point must be refused.
        TarEvent event = walker->next_event(100).value();
        if (event.is<TarEvent::Data>()) break;
    }
    Result<TarResumePoint> mid_chunk = walker->resume_point();
    ASSERT_FALSE(mid_chunk);
    EXPECT_EQ(mid_chunk.error().full_text(), "the bzip2 stream cannot be resumed here");
}

TEST_F(TarBz2Test, PlanFailuresAreDamageOfTheNamedArchive) {
    fs::path archive = make("cut.tar.bz2", "bzip2 -1 -c TAR > OUT");
    // The last 10 bytes of a stream hold its end mark and combined CRC, with padding to a whole
    // byte. Cutting 100 bytes removes these and some of the data before them.
    fs::resize_file(archive, fs::file_size(archive) - 100);
    Result<OpenedArchive> opened = plan_tar_bz2(open(archive), std::nullopt);
    ASSERT_FALSE(opened);
    EXPECT_TRUE(opened.error().is(ErrorKind::Damaged));
    EXPECT_EQ(opened.error().full_text(),
              "checking cut.tar.bz2 (nothing was changed): the bzip2 data ends early or is damaged (no CRC-checked "
              "boundary); the archive is damaged and was not changed. Download it again");
}

}  // namespace
}  // namespace vantrel
