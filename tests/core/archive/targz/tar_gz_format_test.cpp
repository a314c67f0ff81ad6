#include "core/archive/targz/tar_gz_format.h"

#include "core/archive/targz/gzip_segments.h"

#include "core/archive/storage/volume_set.h"
#include "support/temp_dir.h"
#include "support/test_data.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <thread>

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using testing::text_data;
using testing::TempDir;

struct TakenPoint {
    TarResumePoint point;
    size_t transcript_at;  // length of the transcript when the point was taken
};

// Everything a walk yields, as one text: headers and ends as marker lines,
// file data as it comes.
struct Walk {
    std::string transcript;
    std::vector<TakenPoint> points;
};

void add_header(std::string& transcript, const TarEvent::Header& h) {
    transcript += "\n[" + h.entry.path.string() + " " + std::to_string(h.entry.size) + "]\n";
}

class TarGzTest : public ::testing::Test {
protected:
    TempDir dir;
    fs::path src = dir / "src";

    void SetUp() override {
        fs::create_directories(src / "folder");
        testing::write_file(src / "big.txt", text_data(3'000'000, 1));
        testing::write_file(src / "folder" / "small.txt", "hello\n");
        testing::write_file(src / "empty", "");
        std::string noise(400'000, '\0');
        uint64_t x = 99;
        for (char& c : noise) x ^= x << 13, x ^= x >> 7, x ^= x << 17, c = static_cast<char>(x >> 32);
        testing::write_file(src / "noise.bin", noise);
        fs::create_symlink("folder/small.txt", src / "link");
        fs::create_hard_link(src / "big.txt", src / "hard");
    }

    // The tar of the source folder, compressed by `command` ("TAR" and "OUT" are replaced).
    fs::path make(const std::string& name, std::string command) {
        fs::path tar = dir / "plain.tar", out = dir / name;
        EXPECT_EQ(testing::run_command("tar -C " + src.string() + " -cf " + tar.string() +
                                       " big.txt folder empty noise.bin link hard"),
                  0);
        for (auto [key, value] : {std::pair{"TAR", tar.string()}, std::pair{"OUT", out.string()}})
            for (size_t at; (at = command.find(key)) != std::string::npos;) command.replace(at, strlen(key), value);
        EXPECT_EQ(testing::run_command(command), 0) << command;
        return out;
    }

    static std::shared_ptr<const VolumeSet> open(const fs::path& path) {
        Result<VolumeSet> set = open_volume_set(VolumeList{Volume{path, 0, fs::file_size(path)}}, ArchiveUse::Read);
        EXPECT_TRUE(set) << set.error().full_text();
        return std::make_shared<const VolumeSet>(std::move(*set));
    }

    // Walks to the end; with `take_points`, takes a resume point at every Point.
    static Result<Walk> walk(const TarGzFormat& format, const std::optional<Resume>& resume, bool take_points,
                             GzipDecode decode) {
        std::unique_ptr<TarWalker> walker = VT_TRY(open_tar_gz_walker(format, resume, decode));
        Walk w;
        VT_TRY(walk_into(*walker, take_points, w));
        return w;
    }

    // Walks on to the end, adding to `w` what the walk yields until then.
    static Status walk_into(TarWalker& walker, bool take_points, Walk& w) {
        bool first = true;
        for (;;) {
            TarEvent event = VT_TRY(walker.next_event(1 << 20));
            if (auto* h = std::get_if<TarEvent::Header>(&event.value)) {
                // A walk resumed inside a file repeats that file's header first.
                if (!(first && h->written != 0)) add_header(w.transcript, *h);
            } else if (auto* d = std::get_if<TarEvent::Data>(&event.value)) {
                w.transcript.append(reinterpret_cast<const char*>(d->bytes.data()), d->bytes.size());
            } else if (event.is<TarEvent::EntryEnd>()) {
                w.transcript += "\n[end]\n";
            } else if (event.is<TarEvent::Point>()) {
                if (take_points) {
                    TarResumePoint point = VT_TRY(walker.resume_point());
                    EXPECT_EQ(walker.resume_offset(), point.bit / 8);
                    w.points.push_back(TakenPoint{std::move(point), w.transcript.size()});
                }
            } else {
                EXPECT_TRUE(walker.next_event(1).value().is<TarEvent::End>());
                return ok_status();
            }
            first = false;
        }
    }

    static Resume resume_at(const TarResumePoint& p) { return Resume{0, p.written, p.bit, 0, p.stream}; }
};

TEST_F(TarGzTest, PlansEveryEntryAsOnePart) {
    fs::path archive = make("a.tar.gz", "gzip -c TAR > OUT");
    Result<OpenedArchive> opened = plan_tar_gz(open(archive), std::nullopt);
    ASSERT_TRUE(opened) << opened.error().full_text();
    EXPECT_EQ(opened->format, "tar.gz");
    EXPECT_EQ(opened->tail_start, fs::file_size(archive));
    ASSERT_EQ(opened->parts.size(), 1u);
    const auto& entries = opened->parts[0].entries;
    std::vector<std::string> names;
    for (const PlanEntry& e : entries) names.push_back(e.path.string() + ":" + std::to_string(e.size));
    EXPECT_EQ(names, (std::vector<std::string>{"big.txt:3000000", "folder:0", "folder/small.txt:6", "empty:0",
                                               "noise.bin:400000", "link:16", "hard:3000000"}));
    EXPECT_TRUE(entries[6].kind.is_hard_link());
    ASSERT_NE(opened->reader->as_tar_stream(), nullptr);
    const StreamSpace& space = opened->reader->as_tar_stream()->stream_layout();
    EXPECT_EQ(space.total, 3002368u + 4096u + 401408u);
    EXPECT_EQ(space.links, 4096u + 3002368u);
}

TEST_F(TarGzTest, ResumesAtEveryPointAfterTheBytesBeforeItAreGone) {
    const std::pair<const char*, const char*> kinds[] = {
        {"gzip", "gzip -6 -c TAR > OUT"},
        // Two members, each half of the tar, cut inside big.txt.
        {"two members", "head -c 1000000 TAR | gzip -c > OUT && tail -c +1000001 TAR | gzip -1 -c >> OUT"},
    };
    for (auto [name, command] : kinds) {
        SCOPED_TRACE(name);
        fs::path archive = make("a.tar.gz", command);
        TarGzFormat format(std::nullopt, open(archive));
        // Every block boundary is a point when the walk's thread decodes.
        Result<Walk> full = walk(format, std::nullopt, true, GzipDecode::Here);
        ASSERT_TRUE(full) << full.error().full_text();
        ASSERT_GE(full->points.size(), 5u);
        bool member_start = false, in_file = false;
        for (const TakenPoint& taken : full->points) {
            uint64_t byte = taken.point.bit / 8;
            member_start |= taken.point.stream.member_start && byte > 0 && byte < fs::file_size(archive);
            in_file |= taken.point.written != 0;
        }
        EXPECT_EQ(member_start, std::string_view(name) == "two members");
        EXPECT_TRUE(in_file);

        for (const TakenPoint& taken : full->points) {
            SCOPED_TRACE(taken.point.bit);
            // Release what the engine would: every byte before the point's byte.
            fs::path copy = dir / "released.tar.gz";
            fs::copy_file(archive, copy, fs::copy_options::overwrite_existing);
            {
                std::fstream f(copy, std::ios::in | std::ios::out | std::ios::binary);
                std::string zeros(taken.point.bit / 8, '\0');
                f.write(zeros.data(), static_cast<std::streamsize>(zeros.size()));
            }
            TarGzFormat released(std::nullopt, open(copy));
            Result<Walk> rest = walk(released, resume_at(taken.point), false, GzipDecode::Ahead);
            ASSERT_TRUE(rest) << rest.error().full_text();
            ASSERT_TRUE(rest->transcript == std::string_view(full->transcript).substr(taken.transcript_at));
        }
    }
}

TEST_F(TarGzTest, EntryLoopHandsEachEntryWithWhatIsLeftToWrite) {
    fs::path archive = make("a.tar.gz", "gzip -c TAR > OUT");
    auto volumes = open(archive);
    TarGzFormat plain(std::nullopt, volumes);
    Result<Walk> full = walk(plain, std::nullopt, true, GzipDecode::Here);
    ASSERT_TRUE(full);
    auto inside_big = std::find_if(full->points.begin(), full->points.end(),
                                   [](const TakenPoint& t) { return t.point.written != 0; });
    ASSERT_NE(inside_big, full->points.end());

    // A sink that reads only the first 10 bytes of each entry.
    struct Sink final : EntrySink {
        std::vector<std::string> seen;
        Status take_entry(const PlanEntry& entry, ByteReader& data) override {
            std::vector<std::byte> buf(10);
            size_t n = VT_TRY(data.read(buf));
            seen.push_back(entry.path.string() + ":" + std::to_string(entry.size) + ":" +
                           std::string(reinterpret_cast<const char*>(buf.data()), n).substr(0, 4));
            return ok_status();
        }
    };
    Sink fresh;
    ASSERT_TRUE(plain.entry_streams(1).value()->stream_part(Part{}, fresh));
    EXPECT_EQ(fresh.seen.size(), 7u);
    EXPECT_EQ(fresh.seen[5], "link:16:fold");

    TarGzFormat resumed(resume_at(inside_big->point), volumes);
    Sink rest;
    Status ok = resumed.entry_streams(1).value()->stream_part(Part{}, rest);
    ASSERT_TRUE(ok) << ok.error().full_text();
    ASSERT_EQ(rest.seen.size(), 7u);
    EXPECT_EQ(rest.seen[0], "big.txt:" + std::to_string(3'000'000 - inside_big->point.written) + ":" +
                                text_data(3'000'000, 1).substr(inside_big->point.written, 4));
}

TEST_F(TarGzTest, RefusesResumePointsThatDoNotFit) {
    fs::path archive = make("a.tar.gz", "gzip -c TAR > OUT");
    auto volumes = open(archive);
    TarGzFormat format(std::nullopt, volumes);
    auto error_of = [&](const Resume& resume) {
        Result<std::unique_ptr<TarWalker>> walker = format.open_walker(resume);
        return walker ? std::string("opened") : walker.error().full_text();
    };
    StreamPoint start_point;
    start_point.member_start = true;
    Resume no_stream{0, 0, 0, 0, std::nullopt};
    Resume bzip2{0, 0, 0, 0, start_point};
    bzip2.stream->kind = StreamKind::Bzip2;
    Resume written_at_boundary{0, 5, 0, 0, start_point};
    Resume outside{0, 0, fs::file_size(archive) * 8 + 1, 0, start_point};
    outside.stream->member_start = false;

    EXPECT_EQ(error_of(no_stream), "the journal's resume point does not belong to a compressed tar");
    EXPECT_EQ(error_of(bzip2), "the journal's resume point belongs to a bzip2 block of a tar, not this archive's");
    EXPECT_EQ(error_of(written_at_boundary),
              "the journal's resume point claims a file is open where none is; the archive will not be modified");
    EXPECT_EQ(error_of(outside), "the journal's resume point lies outside the compressed data");
    EXPECT_EQ(error_of(Resume{0, 0, 0, 0, start_point}), "opened");

    // Points exist only right after a Point event, never with decompressed
    // bytes still waiting in the walk.
    std::unique_ptr<TarWalker> walker = format.open_walker(std::nullopt).value();
    while (!walker->next_event(100).value().is<TarEvent::Data>()) {
    }
    Result<TarResumePoint> mid_chunk = walker->resume_point();
    ASSERT_FALSE(mid_chunk);
    EXPECT_EQ(mid_chunk.error().full_text(), "the compressed stream cannot be resumed here");
}

// Extraction's walker decodes ahead on a thread of its own: what it yields,
// and the points it offers, are those of the decode on the walk's thread.
// Without the plan's points, the decode ahead has no check between member
// trailers: it offers points only after a trailer, the decoder's own there.
TEST_F(TarGzTest, DecodingAheadOffersPointsOnlyWhereAMemberWasChecked) {
    // Three members of two compressors, cut inside big.txt; pigz ends every
    // 128 KiB of input with an empty block, so its boundaries come in pairs.
    // A long run of zeros makes blocks longer than a walk chunk.
    testing::write_file(dir / "zeros", std::string(6 << 20, '\0'));
    fs::path archive = make("a.tar.gz", "tar -C " + dir.path().string() +
                                            " -rf TAR zeros && head -c 1200000 TAR | pigz -c > OUT && "
                                            "tail -c +1200001 TAR | head -c 1200000 | pigz -c >> OUT && "
                                            "tail -c +2400001 TAR | gzip -c >> OUT");
    TarGzFormat format(std::nullopt, open(archive));
    Walk here, ahead;
    for (auto [decode, w] : {std::pair{GzipDecode::Here, &here}, std::pair{GzipDecode::Ahead, &ahead}}) {
        std::unique_ptr<TarWalker> walker = open_tar_gz_walker(format, std::nullopt, decode).value();
        Status walked = walk_into(*walker, true, *w);
        ASSERT_TRUE(walked) << walked.error().full_text();
    }
    ASSERT_TRUE(ahead.transcript == here.transcript);

    std::map<uint64_t, const TarResumePoint*> here_at;  // by output position
    for (const TakenPoint& taken : here.points) here_at[taken.point.stream.tar_pos] = &taken.point;
    std::vector<uint64_t> offered;
    for (const TakenPoint& taken : ahead.points) {
        const TarResumePoint& point = taken.point;
        SCOPED_TRACE(point.stream.tar_pos);
        auto found = here_at.find(point.stream.tar_pos);
        ASSERT_NE(found, here_at.end());
        EXPECT_EQ(point.bit, found->second->bit);
        EXPECT_EQ(point.written, found->second->written);
        EXPECT_TRUE(point.stream == found->second->stream);
        EXPECT_TRUE(point.stream.member_start);
        offered.push_back(point.stream.tar_pos);
    }
    // The second and third members' starts, then the end of the last member.
    ASSERT_EQ(offered.size(), 3u);
    EXPECT_EQ(offered[0], 1'200'000u);
    EXPECT_EQ(offered[1], 2'400'000u);
}

TEST_F(TarGzTest, DecodingAheadFailsWhereTheDecodeOnTheWalksThreadFails) {
    const std::string good = testing::read_file(make("good.tar.gz", "gzip -c TAR > OUT"));
    const size_t n = good.size();
    std::string flipped_crc = good, flipped_data = good;
    flipped_crc[n - 8] ^= 0x01;
    flipped_data[n / 2] ^= 0x10;
    const std::pair<const char*, std::string> cases[] = {
        {"cut in half", good.substr(0, n / 2)},
        {"flipped data byte", flipped_data},
        {"flipped trailer byte", flipped_crc},
        {"trailing garbage", good + "garbage"},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        const fs::path archive = dir / "damaged.tar.gz";
        testing::write_file(archive, bytes);
        TarGzFormat format(std::nullopt, open(archive));
        // What each walk yields, then how it fails.
        std::string yielded[2];
        for (GzipDecode decode : {GzipDecode::Here, GzipDecode::Ahead}) {
            std::unique_ptr<TarWalker> walker = open_tar_gz_walker(format, std::nullopt, decode).value();
            Walk w;
            Status walked = walk_into(*walker, false, w);
            ASSERT_FALSE(walked);
            yielded[decode == GzipDecode::Ahead] = w.transcript + "\n" + walked.error().full_text();
        }
        EXPECT_TRUE(yielded[0] == yielded[1]) << yielded[0].substr(yielded[0].rfind('\n'))
                                              << " / " << yielded[1].substr(yielded[1].rfind('\n'));
    }
}

// Extraction decodes in stretches between the points the plan kept: what it
// yields and the points it offers are those of the decode on the walk's
// thread, from the stream's start or from a journal's point (one the plan did
// not keep); when the archive changed after planning, the changed stretch fails.
TEST_F(TarGzTest, DecodingInStretchesGivesTheDecodersOwnBytesPointsAndFailures) {
    testing::write_file(dir / "more.txt", text_data(14'000'000, 2));
    const fs::path archive =
        make("a.tar.gz", "tar -C " + dir.path().string() + " -rf TAR more.txt && gzip -6 -c TAR > OUT");
    const std::string good = testing::read_file(archive);
    std::string damaged = good;
    damaged[good.size() * 3 / 4] ^= 0x10;
    Result<Walk> full = walk(TarGzFormat(std::nullopt, open(archive)), std::nullopt, true, GzipDecode::Here);
    ASSERT_TRUE(full) << full.error().full_text();
    const TakenPoint& mid = full->points[full->points.size() / 3];

    const struct {
        const char* name;
        std::optional<Resume> from;
        size_t transcript_at;
        bool damage;
    } cases[] = {
        {"from the start", std::nullopt, 0, false},
        {"from a journal's point", resume_at(mid.point), mid.transcript_at, false},
        {"damaged after planning", std::nullopt, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::write_file(archive, good);
        Result<OpenedArchive> opened = plan_tar_gz(open(archive), c.from);
        ASSERT_TRUE(opened) << opened.error().full_text();
        const auto& format = static_cast<const TarGzFormat&>(*opened->reader);
        ASSERT_TRUE(format.segment_points());
        const std::vector<GzipSegmentStart>& kept = format.segment_points()->starts();
        ASSERT_GE(kept.size(), 3u);
        if (c.damage) testing::write_file(archive, damaged);

        Walk here, stretches;
        Status here_walked = walk_into(*open_tar_gz_walker(format, c.from, GzipDecode::Here).value(), true, here);
        Status walked = walk_into(*format.open_walker(c.from).value(), true, stretches);
        if (c.damage) {
            // The stretch that holds the changed byte fails at its end, so no
            // point, and no file finished before one, follows the change.
            ASSERT_FALSE(walked);
            ASSERT_FALSE(here_walked);
            EXPECT_TRUE(walked.error().is(ErrorKind::Damaged));
            EXPECT_NE(walked.error().full_text().find("differs from what was checked"), std::string::npos)
                << walked.error().full_text();
            for (const TakenPoint& taken : stretches.points) EXPECT_LT(taken.point.bit / 8, good.size() * 3 / 4);
            continue;
        }
        ASSERT_TRUE(stretches.transcript == here.transcript);
        ASSERT_TRUE(walked) << walked.error().full_text();
        ASSERT_TRUE(here_walked) << here_walked.error().full_text();
        ASSERT_TRUE(here.transcript == std::string_view(full->transcript).substr(c.transcript_at));

        std::map<uint64_t, const TarResumePoint*> here_at;
        for (const TakenPoint& taken : here.points) here_at[taken.point.stream.tar_pos] = &taken.point;
        std::vector<uint64_t> offered, between;
        for (size_t i = 1; i < kept.size(); ++i) between.push_back(kept[i].tar_pos);
        for (const TakenPoint& taken : stretches.points) {
            const TarResumePoint& point = taken.point;
            offered.push_back(point.stream.tar_pos);
            auto found = here_at.find(point.stream.tar_pos);
            ASSERT_NE(found, here_at.end());
            EXPECT_EQ(point.bit, found->second->bit);
            EXPECT_EQ(point.written, found->second->written);
            EXPECT_TRUE(point.stream == found->second->stream);
        }
        EXPECT_EQ(offered, between);
    }
}

// A walk that stops early (a pause, a failed write) drops its walker while
// the decode ahead is busy or waits for the walk to take its chunks.
TEST_F(TarGzTest, DroppingAWalkerThatDecodesAheadStopsItsDecode) {
    fs::path archive = make("a.tar.gz", "gzip -1 -c TAR > OUT");
    TarGzFormat format(std::nullopt, open(archive));
    for (int events : {0, 1, 4}) {
        SCOPED_TRACE(events);
        std::unique_ptr<TarWalker> walker = format.open_walker(std::nullopt).value();
        for (int i = 0; i < events; ++i) ASSERT_TRUE(walker->next_event(1000));
        // Time for the decode to fill every chunk and wait.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        walker.reset();
    }
}

// Damage anywhere in the stream is found while planning, so the refusal
// comes before anything is extracted or released.
TEST_F(TarGzTest, PlanRefusesDamagedStreamsLeavingTheArchiveAsItWas) {
    const std::string good = testing::read_file(make("good.tar.gz", "gzip -c TAR > OUT"));
    const std::string two = testing::read_file(make("two.tar.gz", "head -c 1000000 TAR | gzip -c > OUT && "
                                                                  "tail -c +1000001 TAR | gzip -1 -c >> OUT"));
    const size_t n = good.size();
    std::string flipped_crc = good, flipped_data = good;
    flipped_crc[n - 8] ^= 0x01;
    flipped_data[n / 2] ^= 0x10;
    const struct {
        const char* name;
        std::string bytes;
        std::string refusal;  // empty: whichever check meets the damage first
    } cases[] = {
        {"cut in half", good.substr(0, n / 2), "its compressed data ends early"},
        {"second member cut", two.substr(0, two.size() - 100), "its compressed data ends early"},
        {"trailer cut", good.substr(0, n - 3), "the compressed data ends early"},
        {"flipped trailer byte", flipped_crc, "the decompressed data is damaged (CRC mismatch)"},
        {"flipped data byte", flipped_data, ""},
        {"trailing garbage", good + "garbage", fmt::format("unexpected data follows the compressed data at byte {}", n)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path archive = dir / "damaged.tar.gz";
        testing::write_file(archive, c.bytes);
        Result<OpenedArchive> opened = plan_tar_gz(open(archive), std::nullopt);
        ASSERT_FALSE(opened);
        EXPECT_TRUE(opened.error().is(ErrorKind::Damaged));
        const std::string text = opened.error().full_text();
        const std::string prefix = "checking damaged.tar.gz (nothing was changed): ";
        ASSERT_TRUE(text.starts_with(prefix)) << text;
        if (!c.refusal.empty()) {
            EXPECT_EQ(text.substr(prefix.size()), c.refusal);
        }
        EXPECT_TRUE(testing::read_file(archive) == c.bytes);
    }
}

}  // namespace
}  // namespace vantrel
