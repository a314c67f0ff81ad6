#include "core/archive/tarbz2/bzip2_reader.h"

#include "core/archive/storage/volume_reader.h"
#include "core/archive/storage/volume_set.h"
#include "core/archive/tarbz2/bzip2_head.h"
#include "core/archive/tarbz2/bzip2_magic.h"
#include "core/archive/tarbz2/bzip2_probe.h"
#include "support/temp_dir.h"
#include "support/test_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using testing::text_data;
using testing::TempDir;

std::string noise(size_t size, uint64_t seed) {
    std::mt19937_64 rng(seed);
    std::string out(size, '\0');
    for (char& c : out) c = static_cast<char>(rng());
    return out;
}

// A point the reader offered, and how much output came before it.
struct Boundary {
    Bzip2Start start;
    size_t out_at = 0;
};

struct Scan {
    std::string out;
    std::vector<Boundary> boundaries;
    // Blocks the reads decoding ahead took from the pool.
    uint64_t searched_ahead = 0;
    uint64_t listed_ahead = 0;
};

class Bzip2ReaderTest : public ::testing::Test {
protected:
    TempDir dir;

    fs::path put(const std::string& name, std::string_view bytes) {
        testing::write_file(dir / name, bytes);
        return dir / name;
    }

    // Runs a shell command in the test folder.
    void run(const std::string& command) {
        ASSERT_EQ(testing::run_command("cd " + dir.path().string() + " && " + command), 0) << command;
    }

    static VolumeSet open(const std::vector<fs::path>& paths) {
        VolumeList list;
        uint64_t start = 0;
        for (const fs::path& p : paths) {
            list.push_back(Volume{p, start, fs::file_size(p)});
            start += fs::file_size(p);
        }
        Result<VolumeSet> set = open_volume_set(std::move(list), ArchiveUse::Read);
        EXPECT_TRUE(set) << set.error().full_text();
        return std::move(*set);
    }

    // How a read gets its blocks: from the reader alone, decoded ahead as the
    // search finds them, or decoded ahead from a list of confirmed blocks.
    enum class Decoding { Alone, Searched, Listed };

    // Reads to the end in chunks of `chunk`, recording every point offered.
    static Result<Scan> scan_once(const VolumeSet& set, const Bzip2Start& start, size_t chunk, Decoding decoding,
                                  std::shared_ptr<const Bzip2BlockList> listed,
                                  std::shared_ptr<Bzip2BlockList> record, uint64_t& from_ahead) {
        Bzip2Reader reader = open_bzip2_reader(open_volume_reader(set), recorded_length(set.list()), start);
        if (decoding == Decoding::Listed) reader.decode_ahead(Bzip2BlocksAhead::listed(listed, start.bit));
        if (decoding == Decoding::Searched) reader.decode_ahead(Bzip2BlocksAhead::searching(start.bit, start.level));
        if (record) reader.record_blocks(record);
        Scan s;
        std::vector<std::byte> buf(chunk);
        for (;;) {
            from_ahead = reader.blocks_from_ahead();
            if (reader.can_take_point()) {
                EXPECT_EQ(reader.resume_offset(), reader.block_start() / 8);
                s.boundaries.push_back(Boundary{
                    {reader.block_start(), reader.level(), reader.combined_crc(), reader.at_stream_start()},
                    s.out.size()});
            } else {
                EXPECT_EQ(reader.resume_offset(), std::nullopt);
            }
            size_t got = VT_TRY(scan_bzip2_blocks(reader, buf));
            if (got == 0) break;
            s.out.append(reinterpret_cast<const char*>(buf.data()), got);
        }
        EXPECT_TRUE(reader.finished());
        EXPECT_EQ(scan_bzip2_blocks(reader, buf).value(), 0u);
        return s;
    }

    // A read's outcome in short: its error, or its output and points.
    static std::string outcome(const Result<Scan>& s) {
        if (!s) return s.error().full_text();
        std::string text = std::to_string(s->out.size()) + " bytes, hash " +
                           std::to_string(std::hash<std::string>{}(s->out)) + ", points";
        for (const Boundary& b : s->boundaries)
            text += " " + std::to_string(b.start.bit) + "/" + std::to_string(b.start.level) + "/" +
                    std::to_string(b.start.combined_crc) + "/" + std::to_string(b.start.at_stream_start) + "@" +
                    std::to_string(b.out_at);
        return text;
    }

    // The reader alone's read, after checking that decoding ahead (blocks
    // the search finds, or those `listed`, by default the ones the reader
    // confirmed) gives the same output, points and error.
    static Result<Scan> scan(const VolumeSet& set, const Bzip2Start& start, size_t chunk = 1 << 20,
                             std::shared_ptr<const Bzip2BlockList> listed = nullptr) {
        auto confirmed = std::make_shared<Bzip2BlockList>();
        uint64_t from_ahead = 0;
        Result<Scan> alone = scan_once(set, start, chunk, Decoding::Alone, nullptr, confirmed, from_ahead);
        EXPECT_EQ(from_ahead, 0u);
        if (!listed) listed = confirmed;
        for (Decoding decoding : {Decoding::Searched, Decoding::Listed}) {
            SCOPED_TRACE(decoding == Decoding::Searched ? "searched ahead" : "listed ahead");
            Result<Scan> ahead = scan_once(set, start, chunk, decoding, listed, nullptr, from_ahead);
            EXPECT_EQ(outcome(ahead), outcome(alone));
            if (alone) (decoding == Decoding::Searched ? alone->searched_ahead : alone->listed_ahead) = from_ahead;
        }
        return alone;
    }

    static std::string error_of(const VolumeSet& set, const Bzip2Start& start = {}) {
        Result<Scan> s = scan(set, start);
        return s ? "read " + std::to_string(s->out.size()) + " bytes" : s.error().full_text();
    }
};

TEST_F(Bzip2ReaderTest, EveryBoundaryRestartsToTheSameRemainingOutput) {
    std::string a = text_data(900'000, 1) + noise(250'000, 2) + text_data(400'000, 3);
    std::string b = text_data(300'000, 4);
    put("a", a);
    put("b", b);
    put("empty", "");
    struct Kind {
        const char* name;
        const char* command;  // makes "out" (and out.part* for split sets) from a and b
        bool both;            // out holds a then b
        bool unaligned;       // some blocks start inside a byte (lbzip2 aligns every block)
        bool split = false;
    };
    const Kind kinds[] = {
        {"bzip2 -1", "bzip2 -1 -c a > out", false, true},
        {"bzip2 -9", "bzip2 -9 -c a > out", false, true},
        {"streams in a row, an empty one between",
         "bzip2 -1 -c a > out && bzip2 -c empty >> out && bzip2 -9 -c b >> out", true, true},
        {"pbzip2", "pbzip2 -1 -p2 -c a b > out", true, true},
        {"lbzip2", "lbzip2 -1 -n2 -c a b > out", true, false},
        {"volumes cut inside bytes of blocks", "bzip2 -1 -c a > out && split -b 123457 -d out out.part", false,
         true, true},
    };
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        run(std::string("rm -f out out.part*; ") + kind.command);
        std::vector<fs::path> paths{dir / "out"};
        if (kind.split) {
            paths.clear();
            for (const auto& e : fs::directory_iterator(dir.path()))
                if (e.path().filename().string().starts_with("out.part")) paths.push_back(e.path());
            std::sort(paths.begin(), paths.end());
            ASSERT_GE(paths.size(), 3u);
        }
        VolumeSet set = open(paths);
        std::string expected = kind.both ? a + b : a;

        Result<Scan> full = scan(set, Bzip2Start{}, 300'000);
        ASSERT_TRUE(full) << full.error().full_text();
        ASSERT_TRUE(full->out == expected);
        ASSERT_GE(full->boundaries.size(), 3u);
        // A point follows every block, and one more stands at the start.
        size_t blocks = full->boundaries.size() - 1;
        EXPECT_EQ(full->searched_ahead, blocks);
        EXPECT_EQ(full->listed_ahead, blocks);

        size_t stream_starts = 0, unaligned = 0;
        for (const Boundary& b : full->boundaries) {
            if (b.start.at_stream_start) {
                ++stream_starts;
                EXPECT_EQ(b.start.bit % 8, 0u);
                EXPECT_EQ(b.start.combined_crc, 0u);
            }
            unaligned += b.start.bit % 8 != 0;
        }
        EXPECT_EQ(unaligned > 0, kind.unaligned);
        // The start, the end, and one between the streams of a and b (the
        // empty stream gives no output, so no point follows it).
        EXPECT_EQ(stream_starts >= 3, kind.both);

        for (const Boundary& b : full->boundaries) {
            SCOPED_TRACE(b.start.bit);
            Result<Scan> rest = scan(set, b.start);
            ASSERT_TRUE(rest) << rest.error().full_text();
            ASSERT_TRUE(rest->out == std::string_view(expected).substr(b.out_at));
        }
    }
}

// Listed blocks come with the output size the walk that listed them saw, and
// are decoded into just that room. Their compressed bytes are read once, in
// pieces that blocks cross. A size that is wrong (the archive changed since)
// leaves its block to the reader, with the same output, points and errors.
TEST_F(Bzip2ReaderTest, ListedBlocksAreDecodedIntoTheRoomTheirListedSizeGives) {
    std::string data = noise(2'500'000, 21) + text_data(1'500'000, 22) + noise(1'200'000, 23);
    put("d", data);
    run("bzip2 -1 -c d > d.bz2");
    ASSERT_GT(fs::file_size(dir / "d.bz2"), uint64_t{3} << 20);
    VolumeSet set = open({dir / "d.bz2"});
    auto confirmed = std::make_shared<Bzip2BlockList>();
    uint64_t from_ahead = 0;
    ASSERT_TRUE(scan_once(set, Bzip2Start{}, 1 << 20, Decoding::Alone, nullptr, confirmed, from_ahead));
    const std::vector<Bzip2BlockList::Block>& blocks = confirmed->blocks();
    ASSERT_GT(blocks.size(), 40u);
    uint64_t decoded = 0;
    for (const Bzip2BlockList::Block& b : blocks) decoded += b.out;
    EXPECT_EQ(decoded, data.size());
    Result<Scan> full = scan(set, Bzip2Start{});
    ASSERT_TRUE(full) << full.error().full_text();
    ASSERT_EQ(full->boundaries.size(), blocks.size() + 1);
    // The search ahead finds every end in the pieces it reads, as the list holds them.
    EXPECT_EQ(full->searched_ahead, blocks.size());
    EXPECT_EQ(full->listed_ahead, blocks.size());

    const struct {
        const char* name;
        std::function<uint32_t(uint32_t)> size;
        bool ahead;  // every block came from the pool
    } cases[] = {
        {"as decoded", [](uint32_t n) { return n; }, true},
        {"larger", [](uint32_t n) { return 3 * n; }, true},
        {"a byte short", [](uint32_t n) { return n - 1; }, false},
        {"none", [](uint32_t) { return 0u; }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto listed = std::make_shared<Bzip2BlockList>();
        for (const Bzip2BlockList::Block& b : blocks) listed->add(b.start, b.start + b.bits, b.level, c.size(b.out));
        // From the start, and from a point inside the stream as a resume starts.
        for (size_t from : {size_t{0}, blocks.size() / 3}) {
            SCOPED_TRACE(from);
            const Boundary& at = full->boundaries[from];
            Result<Scan> s = scan(set, at.start, 1 << 20, listed);
            ASSERT_TRUE(s) << s.error().full_text();
            EXPECT_TRUE(s->out == std::string_view(data).substr(at.out_at));
            EXPECT_EQ(s->listed_ahead, c.ahead ? blocks.size() - from : 0u);
        }
    }
}

// A planning walk keeps its first blocks' output, and the extraction's walk
// after it takes them instead of decoding them, while the bytes that hold
// each are unchanged; a block changed since is read as the reader alone reads
// it, with its output or its error.
TEST_F(Bzip2ReaderTest, KeptHeadBlocksAreTakenOnlyWhileTheirBytesAreUnchanged) {
    std::string data = noise(300'000, 31) + text_data(600'000, 32);
    put("d", data);
    run("bzip2 -1 -c d > d.bz2");
    const std::string original = testing::read_file(dir / "d.bz2");
    // Reads the whole set as a walk does, with `head` kept or taken.
    auto read_all = [&](std::shared_ptr<Bzip2HeadBlocks> keep, std::shared_ptr<Bzip2HeadBlocks> take,
                        std::shared_ptr<Bzip2BlockList> record, std::shared_ptr<const Bzip2BlockList> listed,
                        uint64_t& from_head) -> Result<std::string> {
        VolumeSet set = open({dir / "d.bz2"});
        Bzip2Reader reader = open_bzip2_reader(open_volume_reader(set), recorded_length(set.list()), Bzip2Start{});
        if (keep) reader.keep_head(keep);
        if (record) reader.record_blocks(record);
        if (take) {
            uint64_t after = take->end().value();
            reader.use_head(take);
            if (std::unique_ptr<Bzip2BlocksAhead> ahead = Bzip2BlocksAhead::listed(listed, after))
                reader.decode_ahead(std::move(ahead));
        }
        std::string out;
        std::vector<std::byte> buf(1 << 16);
        for (;;) {
            Result<size_t> got = scan_bzip2_blocks(reader, buf);
            from_head = reader.blocks_from_head();
            if (!got) return std::move(got).error();
            if (*got == 0) break;
            out.append(reinterpret_cast<const char*>(buf.data()), *got);
        }
        return out;
    };
    auto list = std::make_shared<Bzip2BlockList>();
    uint64_t from_head = 0;
    ASSERT_TRUE(read_all(nullptr, nullptr, list, nullptr, from_head));
    const size_t blocks = list->blocks().size();
    ASSERT_GE(blocks, 8u);
    const uint64_t third_block_byte = list->blocks()[2].start / 8 + 2000;

    const struct {
        const char* name;
        std::optional<size_t> flip;  // a byte changed after planning
        uint64_t from_head;
    } cases[] = {
        {"unchanged", std::nullopt, blocks},
        {"the third block changed", third_block_byte, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        put("d.bz2", original);
        auto head = std::make_shared<Bzip2HeadBlocks>();
        Result<std::string> planned = read_all(head, nullptr, nullptr, nullptr, from_head);
        ASSERT_TRUE(planned && *planned == data);
        ASSERT_EQ(head->begin(), list->blocks().front().start);
        std::string now = original;
        if (c.flip) now[*c.flip] = static_cast<char>(now[*c.flip] ^ 0x10);
        put("d.bz2", now);
        Result<std::string> alone = read_all(nullptr, nullptr, nullptr, nullptr, from_head);
        Result<std::string> taken = read_all(nullptr, head, nullptr, list, from_head);
        ASSERT_EQ(static_cast<bool>(taken), static_cast<bool>(alone));
        if (alone) {
            EXPECT_TRUE(*taken == *alone);
        } else {
            EXPECT_EQ(taken.error().full_text(), alone.error().full_text());
        }
        EXPECT_EQ(from_head, c.from_head);
    }
}

// The kept blocks are the walk's first ones, one after another, within the
// bound of what is kept; each is given once, in order.
TEST(Bzip2HeadBlocksTest, KeepsTheFirstBlocksWithinItsBoundAndGivesEachOnce) {
    const size_t mib = size_t{1} << 20;
    const std::vector<std::byte> block(mib, std::byte{7});
    struct Keep {
        uint64_t start, stop;
    };
    const struct {
        const char* name;
        std::vector<Keep> keeps;
        size_t kept;
    } cases[] = {
        {"one after another", {{32, 100}, {100, 250}, {250, 400}}, 3},
        {"a gap ends the kept ones", {{32, 100}, {120, 250}, {250, 400}}, 1},
        {"the bound ends them", {}, Bzip2HeadBlocks::max_bytes / mib},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bzip2HeadBlocks head;
        std::vector<Keep> keeps = c.keeps;
        if (keeps.empty())
            for (uint64_t i = 0; i < Bzip2HeadBlocks::max_bytes / mib + 3; ++i) keeps.push_back({i * 10, i * 10 + 10});
        for (const Keep& k : keeps) head.keep(k.start, k.stop, 9, static_cast<uint32_t>(k.start), block);
        EXPECT_EQ(head.full(), c.kept < keeps.size());
        EXPECT_EQ(head.begin(), keeps.front().start);
        EXPECT_EQ(head.end(), keeps[c.kept - 1].stop);
        // The second is asked for first: the first is passed by, and not given later.
        std::optional<Bzip2HeadBlocks::Block> second = head.take(keeps[1].start);
        EXPECT_EQ(second.has_value(), c.kept >= 2);
        if (second) {
            EXPECT_EQ(second->stop, keeps[1].stop);
            EXPECT_EQ(second->crc, keeps[1].start);
            EXPECT_EQ(second->out, block);
        }
        EXPECT_FALSE(head.take(keeps[0].start));
        EXPECT_FALSE(head.take(keeps[1].start));
        size_t rest = 0;
        for (size_t i = 2; i < keeps.size(); ++i) rest += head.take(keeps[i].start).has_value();
        EXPECT_EQ(rest, c.kept > 2 ? c.kept - 2 : 0);
        EXPECT_FALSE(head.begin());
    }
}

TEST_F(Bzip2ReaderTest, MarkerBitsInsideABlockAreNotItsEnd) {
    std::string data = testing::bzip2_marker_in_symbol_map(300'000);
    put("m", data);
    run("bzip2 -1 -c m > m.bz2");
    VolumeSet set = open({dir / "m.bz2"});
    std::string bytes = testing::read_file(dir / "m.bz2");
    std::span<const uint8_t> view(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    // The false marker stands in the first block's symbol map.
    ASSERT_EQ(find_bzip2_magic(view, 0, 32 + 80, bytes.size() * 8), 32u + 121u);

    Result<Scan> s = scan(set, Bzip2Start{});
    ASSERT_TRUE(s) << s.error().full_text();
    EXPECT_TRUE(s->out == data);
    EXPECT_EQ(s->boundaries.size(), 5u);  // the start and after each of 4 blocks
    // The search ahead stops at a false marker, so the reader reads such a
    // block itself; the confirmed ends need no search.
    EXPECT_LT(s->searched_ahead, 4u);
    EXPECT_EQ(s->listed_ahead, 4u);
}

TEST_F(Bzip2ReaderTest, FramingAndTrailingData) {
    put("t", text_data(50'000, 9));
    run("bzip2 -c t > one.bz2");
    std::string one = testing::read_file(dir / "one.bz2");
    std::string stream_at = std::to_string(one.size());
    struct Case {
        const char* name;
        std::string bytes;
        std::string expected;
    };
    const Case cases[] = {
        {"empty file", "", "the file does not start with a bzip2 stream"},
        {"zero bytes only", std::string(10, '\0'), "the file does not start with a bzip2 stream"},
        {"not bzip2", "BZx9 something", "the file does not start with a bzip2 stream"},
        {"zeros after the last stream", one + std::string(70'000, '\0'), "read 50000 bytes"},
        {"level 0 in a later stream", one + "BZh0" + std::string(20, '\0'),
         "the bzip2 stream at byte " + stream_at + " has an invalid level"},
        {"data after zeros", one + std::string(5000, '\0') + "x",
         "unexpected data follows the compressed data at byte " + stream_at},
        {"garbage after the stream", one + "garbage",
         "unexpected data follows the compressed data at byte " + stream_at},
        {"no block marker", std::string("BZh9") + "\x31\x41\x59\x26\x53\x58" + std::string(20, 'x'),
         "the bzip2 block at bit 32 has a damaged header"},
        {"cut inside the last block", one.substr(0, one.size() - 12),
         "the bzip2 data ends early or is damaged (no CRC-checked boundary)"},
        {"cut inside the stream header", "BZh",
         "the bzip2 data ends early or is damaged (no CRC-checked boundary)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        put("case", c.bytes);
        EXPECT_EQ(error_of(open({dir / "case"})), c.expected);
    }
}

TEST_F(Bzip2ReaderTest, DamageIsFoundByTheBlockAndStreamChecks) {
    put("t", text_data(50'000, 9));
    run("bzip2 -c t > one.bz2");
    std::string one = testing::read_file(dir / "one.bz2");
    put("n", noise(700'000, 5));
    run("bzip2 -1 -c n > noise.bz2");
    std::string several = testing::read_file(dir / "noise.bz2");

    // Where the end marker stands decides how many padding bits follow the CRC.
    std::span<const uint8_t> view(reinterpret_cast<const uint8_t*>(one.data()), one.size());
    uint64_t end_marker = find_bzip2_magic(view, 0, one.size() * 8 - 87, one.size() * 8).value();
    unsigned padding = static_cast<unsigned>(one.size() * 8 - end_marker - 80);
    ASSERT_GT(padding, 0u) << "pick data whose stream ends inside a byte";

    auto flipped = [](std::string bytes, size_t at, uint8_t mask) {
        bytes[at] = static_cast<char>(bytes[at] ^ mask);
        return bytes;
    };
    const std::string ends_early = "the bzip2 data ends early or is damaged (no CRC-checked boundary)";
    struct Case {
        const char* name;
        std::string bytes;
        std::string expected;
    };
    const Case cases[] = {
        // The last block fails its CRC at the true end, so no boundary is found.
        {"a byte of the only block", flipped(one, one.size() / 2, 0x10), ends_early},
        {"the stored block CRC", flipped(one, 11, 0x01), ends_early},
        // The next block's marker does not end the damaged block either, and the
        // search gives up where no compressor's block could reach.
        {"a byte of the first of several blocks", flipped(several, 5000, 0x10),
         "the bzip2 block is damaged, or larger than any bzip2 compressor writes (no CRC-checked boundary)"},
        // The last byte holds the combined CRC's last bit in its top bit.
        {"the combined CRC", flipped(one, one.size() - 1, 0x80),
         "the bzip2 stream is damaged (combined CRC mismatch)"},
        {"a padding bit", flipped(one, one.size() - 1, 0x01), "the bzip2 stream has nonzero padding"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        put("case", c.bytes);
        EXPECT_EQ(error_of(open({dir / "case"})), c.expected);
    }

    // Blocks listed by a read before the damage are checked again: it is
    // found as the reader alone finds it.
    auto listed = std::make_shared<Bzip2BlockList>();
    uint64_t from_ahead = 0;
    put("clean", several);
    ASSERT_TRUE(scan_once(open({dir / "clean"}), Bzip2Start{}, 1 << 20, Decoding::Alone, nullptr, listed, from_ahead));
    for (size_t at : {size_t{5000}, several.size() / 2}) {
        SCOPED_TRACE(at);
        put("case", flipped(several, at, 0x10));
        EXPECT_FALSE(scan(open({dir / "case"}), Bzip2Start{}, 1 << 20, listed));
    }

    // A damaged last block fails before any of its bytes is handed out.
    put("case", flipped(one, one.size() - 1, 0x80));
    VolumeSet set = open({dir / "case"});
    Bzip2Reader reader = open_bzip2_reader(open_volume_reader(set), one.size(), Bzip2Start{});
    std::vector<std::byte> buf(100);
    EXPECT_FALSE(scan_bzip2_blocks(reader, buf));
}

TEST_F(Bzip2ReaderTest, GivesUpOnTooManyFalseMarkersOrAnEndlessBlock) {
    const std::string header = std::string("BZh1") + "\x31\x41\x59\x26\x53\x59" + "CRC!";
    std::string markers;
    for (int i = 0; i < 65; ++i) markers += std::string("\x31\x41\x59\x26\x53\x59") + "junk";
    put("markers", header + markers + std::string(1000, 'x'));
    EXPECT_EQ(error_of(open({dir / "markers"})), "the bzip2 block at bit 32 holds more than 64 false block signatures");

    put("endless", header + noise(500'000, 3));
    EXPECT_EQ(error_of(open({dir / "endless"})),
              "the bzip2 block is damaged, or larger than any bzip2 compressor writes (no CRC-checked boundary)");
}

TEST_F(Bzip2ReaderTest, PrefixStopsAtTheLimit) {
    std::string data = text_data(700'000, 11);
    put("t", data);
    put("s", "short");
    run("bzip2 -1 -c t > big.bz2 && bzip2 -c s > small.bz2");
    EXPECT_EQ(bzip2_stream_prefix(open({dir / "big.bz2"}), 512).value(), data.substr(0, 512));
    EXPECT_EQ(bzip2_stream_prefix(open({dir / "small.bz2"}), 512).value(), "short");
    put("bad", "BZh9 not bzip2 at all");
    Result<std::string> bad = bzip2_stream_prefix(open({dir / "bad"}), 512);
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().full_text(), "the bzip2 block at bit 32 has a damaged header");
}

TEST(Bzip2MagicTest, FindsEachMarkerAtEveryShiftAndNothingElse) {
    for (uint64_t magic : {bzip2_block_magic, bzip2_end_magic}) {
        for (unsigned shift = 0; shift < 8; ++shift) {
            SCOPED_TRACE(shift);
            std::vector<uint8_t> bytes(64, 0xAA);
            uint64_t at = 8 * 20 + shift;
            for (unsigned k = 0; k < 48; ++k) {
                uint64_t bit = at + k;
                uint8_t mask = static_cast<uint8_t>(0x80 >> (bit % 8));
                if ((magic >> (47 - k)) & 1) bytes[bit / 8] |= mask; else bytes[bit / 8] &= ~mask;
            }
            uint64_t base = 1000;  // bytes[0] is archive byte 1000
            uint64_t first = base * 8;
            EXPECT_EQ(find_bzip2_magic(bytes, base, first, first + 64 * 8), first + at);
            EXPECT_EQ(bits_at(bytes, base, first + at, 48), magic);
            EXPECT_EQ(find_bzip2_magic(bytes, base, first + at + 1, first + 64 * 8), std::nullopt);
            // The limit is where the marker's last bit must end.
            EXPECT_EQ(find_bzip2_magic(bytes, base, first, first + at + 47), std::nullopt);
            EXPECT_EQ(find_bzip2_magic(bytes, base, first, first + at + 48), first + at);
        }
    }
}

}  // namespace
}  // namespace vantrel
