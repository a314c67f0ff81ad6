// Kills an in-place extraction of a compressed tar inside its one long file
// (SIGKILL of a child run of this binary), once a resume point inside the
// compressed stream is in the journal and the bytes before it are released;
// checks that the compressed bytes
// before that point are already released, that a resumed run can be paused
// and resumed again, and that the final tree equals what `tar -x` makes.
//
// Resume points come only every 256 MiB of output, so the long file is
// 320 MiB. Compressing that much would take far longer than extracting it:
// the file is one compressible segment repeated, compressed once per format
// and repeated as gzip members, bzip2 streams, zstd frames or xz blocks,
// which every tool reads as one stream.
#include "core/engine/driver.h"

#include "core/engine/tar_stream_extract.h"
#include "core/journal/journal_files.h"
#include "platform/fs.h"

#include "core/engine/child_runs.h"
#include "core/engine/extraction_fixture.h"
#include "support/temp_dir.h"
#include "support/tmpfs.h"

#include <gtest/gtest.h>
#include <lzma.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using testing::ChildEnd;
using testing::result_text;
using testing::tree_state;

constexpr const char* child_variable = "VANTREL_STREAM_CRASH_CHILD";
constexpr uint64_t segment_size = (16 << 20) + 3 * 4096;
constexpr uint64_t segments = 20;
constexpr uint64_t long_file = segment_size * segments;
constexpr const char* long_name = "long\xff";
// Past the first point (at 256 MiB of output, at the latest one segment
// later where the stream's units are segments) and short of the end: the
// killed run waits here for the point's commit, which runs beside the walk.
constexpr uint64_t kill_after = resume_point_spacing + 3 * segment_size;
static_assert(kill_after + segment_size < long_file);
// A loaded machine may take long over the commit; no wait is meant to end here.
constexpr auto commit_wait = std::chrono::minutes(5);

// The archive bytes a committed point has given back at least: everything
// before the point's byte, less the release unit that holds it.
uint64_t released_at_least(const Resume& point) { return point.bit / 8 - (64 << 10); }

// True once the journal holds a resume point and the archive's bytes before
// it are released: the whole commit, as a later run finds it.
bool point_committed(const fs::path& archive, uint64_t allocated_before) {
    auto loaded = load_journal(journal_paths(archive));
    if (!loaded || !loaded->journal.resume) return false;
    const auto allocated = platform::allocated_bytes(archive);
    return allocated && *allocated <= allocated_before - released_at_least(*loaded->journal.resume);
}

// Pages that compress well but not to nothing, each naming its place.
std::string segment_data() {
    std::string out(segment_size, '\0');
    for (uint64_t page = 0; page < segment_size / 4096; ++page) {
        char* p = out.data() + page * 4096;
        std::snprintf(p, 17, "page %010llu\n", static_cast<unsigned long long>(page));
        for (int i = 16; i < 4096; ++i) p[i] = static_cast<char>(page * 7 + (i / 240) * 37);
    }
    return out;
}

struct ChildOrder {
    fs::path archive, dest;
    std::string encode() const { return archive.string() + "\n" + dest.string(); }
    static ChildOrder decode(const std::string& text) {
        std::istringstream in(text);
        ChildOrder order;
        std::string archive, dest;
        std::getline(in, archive);
        std::getline(in, dest);
        return {archive, dest};
    }
};

std::atomic<uint8_t> never_paused{0};

// A fresh extraction killed once `kill_after` bytes of output are written
// and the point before them is committed.
TEST(StreamCrashChild, DISABLED_Run) {
    const char* text = std::getenv(child_variable);
    if (!text) GTEST_SKIP() << "only run as a child of the stream crash test";
    const ChildOrder order = ChildOrder::decode(text);
    const uint64_t allocated_before = *platform::allocated_bytes(order.archive);
    uint64_t written = 0;
    ExtractResult result = testing::start_new(
        order.archive, order.dest,
        [&](uint64_t n) {
            if ((written += n) < kill_after) return;
            const auto deadline = std::chrono::steady_clock::now() + commit_wait;
            while (std::chrono::steady_clock::now() < deadline) {
                if (point_committed(order.archive, allocated_before)) ::kill(::getpid(), SIGKILL);
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            std::fprintf(stderr, "no resume point was committed within %lld s\n",
                         static_cast<long long>(std::chrono::seconds(commit_wait).count()));
            std::_Exit(testing::child_stopped);
        },
        &never_paused);
    std::fprintf(stderr, "child was not killed: %s\n", result_text(result).c_str());
    std::_Exit(testing::child_stopped);
}

std::string compress_with(const fs::path& dir, const std::string& command, const std::string& data) {
    testing::write_file(dir / "piece", data);
    EXPECT_EQ(testing::run_command(command + " < '" + (dir / "piece").string() + "' > '" + (dir / "packed").string() +
                                   "'"),
              0)
        << command;
    return testing::read_file(dir / "packed");
}

std::string le_bytes(const uint8_t* p, size_t n) { return std::string(reinterpret_cast<const char*>(p), n); }

// One xz stream (CRC-64) whose blocks are the pieces, the segment's block
// encoded once and repeated.
std::string xz_of_pieces(const std::string& prefix, const std::string& segment, const std::string& suffix) {
    lzma_index* index = lzma_index_init(nullptr);
    auto block_of = [&](const std::string& data) {
        lzma_options_lzma options;
        lzma_lzma_preset(&options, 0);
        lzma_filter filters[] = {{LZMA_FILTER_LZMA2, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
        lzma_block block{};
        block.version = 0;
        block.check = LZMA_CHECK_CRC64;
        block.filters = filters;
        std::string out(lzma_block_buffer_bound(data.size()), '\0');
        size_t pos = 0;
        EXPECT_EQ(lzma_block_buffer_encode(&block, nullptr, reinterpret_cast<const uint8_t*>(data.data()),
                                           data.size(), reinterpret_cast<uint8_t*>(out.data()), &pos, out.size()),
                  LZMA_OK);
        out.resize(pos);
        return std::pair{out, lzma_block_unpadded_size(&block)};
    };
    std::string body;
    auto add = [&](const std::pair<std::string, lzma_vli>& block, size_t uncompressed) {
        body += block.first;
        EXPECT_EQ(lzma_index_append(index, nullptr, block.second, uncompressed), LZMA_OK);
    };
    add(block_of(prefix), prefix.size());
    const auto repeated = block_of(segment);
    for (uint64_t i = 0; i < segments; ++i) add(repeated, segment.size());
    add(block_of(suffix), suffix.size());

    lzma_stream_flags flags{};
    flags.version = 0;
    flags.check = LZMA_CHECK_CRC64;
    uint8_t header[LZMA_STREAM_HEADER_SIZE], footer[LZMA_STREAM_HEADER_SIZE];
    EXPECT_EQ(lzma_stream_header_encode(&flags, header), LZMA_OK);
    std::string index_bytes(lzma_index_size(index), '\0');
    size_t pos = 0;
    EXPECT_EQ(lzma_index_buffer_encode(index, reinterpret_cast<uint8_t*>(index_bytes.data()), &pos,
                                       index_bytes.size()),
              LZMA_OK);
    flags.backward_size = lzma_index_size(index);
    EXPECT_EQ(lzma_stream_footer_encode(&flags, footer), LZMA_OK);
    lzma_index_end(index, nullptr);
    return le_bytes(header, sizeof header) + body + index_bytes + le_bytes(footer, sizeof footer);
}

class StreamCrash : public ::testing::Test {
protected:
    testing::TempDir dir;
    fs::path src = dir / "src";

    // The tar's bytes before the long file's data (its header last) and
    // after it (padding, end blocks, the record's rest).
    void tar_pieces(std::string& prefix, std::string& suffix) {
        fs::create_directories(src / "notes" / "empty");
        testing::write_file(src / "notes" / "a.txt", "first note\n");
        testing::write_file(src / "notes" / "b.txt", std::string(5000, 'b'));
        // The long file's name is not UTF-8 and its time has nanoseconds: the
        // resume point must carry both as the archive gives them.
        ASSERT_EQ(testing::run_command("cd '" + src.string() + "' && truncate -s " + std::to_string(long_file) + " " +
                                       long_name + " && touch -d '2001-02-03 04:05:06.123456789' " + long_name +
                                       " notes/a.txt && tar cf - --format=pax notes " + long_name +
                                       " 2>/dev/null | head -c 65536 > ../head"),
                  0);
        const std::string head = testing::read_file(dir / "head");
        size_t at = 0;
        while (at + 512 <= head.size() && std::strncmp(head.data() + at, long_name, 6) != 0) at += 512;
        ASSERT_LT(at + 512, head.size()) << "no header of the long file";
        prefix = head.substr(0, at + 512);
        const uint64_t end = prefix.size() + long_file + 1024;
        suffix.assign((end + 10239) / 10240 * 10240 - prefix.size() - long_file, '\0');
    }

    // The archive made of separately compressed pieces that concatenate.
    std::string concatenated(const std::string& command, const std::string& prefix, const std::string& segment,
                             const std::string& suffix) {
        std::string out = compress_with(dir.path(), command, prefix);
        const std::string packed = compress_with(dir.path(), command, segment);
        for (uint64_t i = 0; i < segments; ++i) out += packed;
        return out + compress_with(dir.path(), command, suffix);
    }
};

TEST_F(StreamCrash, KilledInsideTheLongFileResumesFromTheLastPoint) {
    std::string why;
    auto tmpfs = testing::TmpfsMount::try_mount(uint64_t{1} << 30, why);
    if (!tmpfs) GTEST_SKIP() << why;
    std::string prefix, suffix;
    tar_pieces(prefix, suffix);
    const std::string segment = segment_data();

    const struct {
        const char* name;
        std::string bytes;
    } archives[] = {
        {"a.tar.gz", concatenated("gzip -1 -c", prefix, segment, suffix)},
        {"a.tar.bz2", concatenated("bzip2 -1 -c", prefix, segment, suffix)},
        {"a.tar.zst", concatenated("zstd -q -1 -c", prefix, segment, suffix)},
        {"a.tar.xz", xz_of_pieces(prefix, segment, suffix)},
    };
    // Every archive holds the same tar; GNU tar's reading of one is the reference.
    testing::write_file(dir / archives[0].name, archives[0].bytes);
    fs::create_directories(dir / "ref");
    ASSERT_EQ(testing::run_command("tar xf '" + (dir / archives[0].name).string() + "' -C '" + (dir / "ref").string() +
                                   "' --no-same-permissions --no-same-owner"),
              0);
    const auto expected = tree_state(dir / "ref");
    fs::remove_all(dir / "ref");
    fs::remove_all(src);

    for (const auto& archive : archives) {
        SCOPED_TRACE(archive.name);
        const fs::path run = *tmpfs / "run";
        fs::create_directories(run);
        const fs::path copy = run / archive.name;
        const fs::path out = run / "out";
        testing::write_file(copy, archive.bytes);
        const uint64_t allocated_before = *platform::allocated_bytes(copy);

        ASSERT_EQ(testing::run_in_child(child_variable, ChildOrder{copy, out}.encode(), "StreamCrashChild.DISABLED_Run",
                                        "killed run"),
                  ChildEnd::Killed);
        auto loaded = load_journal(journal_paths(copy));
        ASSERT_TRUE(loaded) << loaded.error().full_text();
        ASSERT_TRUE(loaded->journal.resume) << "no resume point was committed";
        const Resume point = *loaded->journal.resume;
        EXPECT_GE(point.written, resume_point_spacing - 2 * segment_size);
        EXPECT_LT(point.written, kill_after);
        EXPECT_LE(*platform::allocated_bytes(copy), allocated_before - released_at_least(point));
        EXPECT_GE(fs::file_size(out / (std::string(long_name) + ".vantrel-part")), point.written);

        // A resumed run paused before its next point keeps that point.
        std::atomic<uint8_t> pause{0};
        ExtractResult paused = testing::resume(
            copy, out, [&](uint64_t) { pause = 1; }, &pause);
        ASSERT_TRUE(paused.paused()) << result_text(paused);
        loaded = load_journal(journal_paths(copy));
        ASSERT_TRUE(loaded) << loaded.error().full_text();
        EXPECT_EQ(loaded->journal.resume, point);

        ExtractResult finished = testing::resume(copy, out, {}, &never_paused);
        ASSERT_TRUE(finished.completed()) << result_text(finished);
        EXPECT_EQ(tree_state(out), expected);
        EXPECT_FALSE(fs::exists(copy));
        EXPECT_FALSE(fs::exists(journal_paths(copy).journal));
        fs::remove_all(run);
    }
}

}  // namespace
}  // namespace vantrel
