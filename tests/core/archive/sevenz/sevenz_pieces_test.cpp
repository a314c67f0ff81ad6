// A solid LZMA2 block that a multi-threaded encoder cut at dictionary resets,
// written to disk by its pieces side by side through the extraction's sink.
#include "core/archive/sevenz/lzma2_pieces.h"
#include "core/archive/sevenz/sevenz_block_decoder.h"
#include "core/archive/sevenz/sevenz_format.h"
#include "core/archive/sevenz/sevenz_pieces.h"
#include "core/engine/output_file.h"
#include "core/engine/test_entries.h"
#include "tests/core/archive/sevenz/sevenz_support.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ranges>

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using namespace vantrel::testing;

class SevenZipPieces : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(src);
        fs::create_directories(reference);
        // Files larger than a piece, files that end on either side of a
        // piece's end, and entries without data among them.
        ASSERT_NO_FATAL_FAILURE(run_in(src, "mkdir -p a/b keep empty_dir && seq 1 700000 > a/long.txt && "
                                            "head -c 1500000 /dev/urandom > a/b/rand.bin && : > a/empty && "
                                            "for i in $(seq 1 40); do seq $i 37000 > keep/f$i; done && "
                                            "ln -s long.txt a/link"));
        ASSERT_NO_FATAL_FAILURE(run_in(src, "7z a -bd -snl -m0=LZMA2:d=1m:c=1m -mmt=4 -ms=on '" + archive.string() +
                                                "' a keep empty_dir"));
        fs::path copy = dir / "copy.7z";
        fs::copy_file(archive, copy);
        ASSERT_NO_FATAL_FAILURE(run_in(reference, "7z x -bd -snl '" + copy.string() + "'"));
    }

    // Every part of the archive through one sink, the block's pieces on four threads.
    Status extract(const std::vector<fs::path>* only = nullptr, const std::atomic<uint8_t>* pause = nullptr) {
        auto opened = VT_TRY(plan_7z_file(archive));
        const auto& format = dynamic_cast<const SevenZipFormat&>(*opened.reader);
        auto streams = VT_TRY(opened.reader->entry_streams(1));
        VolumeReader reader = open_volume_reader(format.volumes());
        ExtractSink sink(dest, pause, nullptr, only);
        for (const Part& part : opened.parts) {
            if (part.index == sevenz_no_block) {
                VT_TRY(streams->stream_part(part, sink));
                continue;
            }
            bool in_pieces = VT_TRY(extract_block_in_pieces(format, 0, part, sink, reader, 4));
            if (!in_pieces) return error_msg_static("the block was not cut into pieces");
        }
        for (const Link& link : sink.links) links.push_back(link.path + " -> " + link.target);
        return ok_status();
    }

    std::vector<std::string> left_in_dest() {
        std::vector<std::string> names;
        for (auto& e : fs::recursive_directory_iterator(dest))
            if (e.is_regular_file()) names.push_back(e.path().lexically_relative(dest).string());
        return names;
    }

    TempDir dir;
    fs::path src = dir / "src";
    fs::path reference = dir / "ref";
    fs::path dest = dir / "dest";
    fs::path archive = dir / "a.7z";
    std::vector<std::string> links;
};

TEST_F(SevenZipPieces, FilesAcrossPiecesAreWrittenWholeAndTheRestAsInOrder) {
    ASSERT_GE(lzma2_pieces_of(archive).size(), 4u);
    Status done = extract();
    ASSERT_TRUE(done) << done.error().full_text();
    auto expected = tree_contents(reference);
    expected.erase("a/link");
    EXPECT_EQ(tree_contents(dest), expected);
    EXPECT_EQ(links, (std::vector<std::string>{"a/link -> long.txt"}));

    // A selection passes over a file across pieces and writes the rest.
    fs::remove_all(dest);
    const std::vector<fs::path> only{"keep"};
    done = extract(&only);
    ASSERT_TRUE(done) << done.error().full_text();
    EXPECT_EQ(fs::exists(dest / "a" / "long.txt"), false);
    EXPECT_EQ(read_file(dest / "keep" / "f7"), read_file(reference / "keep" / "f7"));
}

TEST_F(SevenZipPieces, DamageOrAPauseInOnePieceKeepsNoFileItHeld) {
    const std::vector<Lzma2Piece> cut = lzma2_pieces_of(archive);
    ASSERT_GE(cut.size(), 4u);
    {
        // A byte in the middle of the second piece's packed data.
        std::fstream f(archive, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(static_cast<std::streamoff>(cut[1].packed_start + cut[1].packed_size / 2));
        f.put('\x5a');
    }
    Status damaged_run = extract();
    ASSERT_FALSE(damaged_run);
    EXPECT_TRUE(damaged_run.error().is(ErrorKind::Damaged)) << damaged_run.error().full_text();
    EXPECT_NE(damaged_run.error().full_text().find("extracting '"), std::string::npos) << damaged_run.error().full_text();
    // long.txt crosses the damaged piece: nothing of it, nor a working file, stays.
    for (const std::string& name : left_in_dest()) {
        EXPECT_NE(name, "a/long.txt");
        EXPECT_EQ(name.find(".vantrel-part"), std::string::npos) << name;
    }

    fs::remove_all(dest);
    std::atomic<uint8_t> pause{1};
    Status paused_run = extract(nullptr, &pause);
    ASSERT_FALSE(paused_run);
    EXPECT_TRUE(paused_run.error().is(ErrorKind::Paused)) << paused_run.error().full_text();
    EXPECT_TRUE(left_in_dest().empty());
}

// A lower limit on open descriptors for the test's span.
class DescriptorLimit {
public:
    explicit DescriptorLimit(rlim_t most) {
        getrlimit(RLIMIT_NOFILE, &saved_);
        rlimit lowered = saved_;
        lowered.rlim_cur = most;
        set_ = setrlimit(RLIMIT_NOFILE, &lowered) == 0;
    }
    ~DescriptorLimit() { setrlimit(RLIMIT_NOFILE, &saved_); }
    bool set() const { return set_; }

private:
    rlimit saved_{};
    bool set_ = false;
};

TEST(SevenZipPiecesOpenFiles, FarMoreFilesAcrossPiecesThanDescriptorsExtractWhole) {
    // Files of 600 kB in stretches of 1 MiB: nearly every piece's end
    // crosses a file, and there are more of them than the limit allows open.
    TempDir dir;
    const fs::path src = dir / "src", reference = dir / "ref", dest = dir / "dest", archive = dir / "a.7z";
    fs::create_directories(src);
    fs::create_directories(reference);
    ASSERT_NO_FATAL_FAILURE(run_in(src, "for i in $(seq -w 1 80); do head -c 600000 /dev/urandom > f$i; done"));
    ASSERT_NO_FATAL_FAILURE(run_in(src, "7z a -bd -m0=LZMA2:d=1m:c=1m -mmt=4 '" + archive.string() + "' f*"));
    fs::copy_file(archive, dir / "copy.7z");
    ASSERT_NO_FATAL_FAILURE(run_in(reference, "7z x -bd '" + (dir / "copy.7z").string() + "'"));
    ASSERT_GE(lzma2_pieces_of(archive).size(), 40u);

    auto opened = plan_7z_file(archive);
    ASSERT_TRUE(opened) << opened.error().full_text();
    const auto& format = dynamic_cast<const SevenZipFormat&>(*opened->reader);
    ASSERT_EQ(opened->parts.size(), 1u);
    ExtractSink sink(dest, nullptr, nullptr, nullptr);
    Result<bool> in_pieces = false;
    {
        DescriptorLimit limit(32);
        ASSERT_TRUE(limit.set());
        VolumeReader reader = open_volume_reader(format.volumes());
        in_pieces = extract_block_in_pieces(format, 0, opened->parts[0], sink, reader, 4);
    }
    ASSERT_TRUE(in_pieces) << in_pieces.error().full_text();
    EXPECT_TRUE(*in_pieces);
    EXPECT_EQ(tree_contents(dest), tree_contents(reference));
}

// The test command over a block cut into pieces: each piece checked as it is
// decoded, a file across pieces by its slices' joined CRC-32, and the failure
// named as a decoding in order meets it.
TEST(SevenZipPiecesTest, TestChecksEveryPieceAndNamesTheFirstDamagedEntry) {
    TempDir dir;
    const fs::path src = dir / "src", archive = dir / "a.7z";
    fs::create_directories(src);
    // Text decodes from compressed chunks, where a changed byte may derail the
    // decoder; random bytes lie in stored chunks, where it decodes quietly and
    // only the file's CRC-32 finds it. Both files span several pieces.
    ASSERT_NO_FATAL_FAILURE(run_in(src, "seq 1 700000 > t.txt && head -c 3500000 /dev/urandom > r.bin && "
                                        "for i in $(seq 1 30); do seq $i 9000 > s$i.log; done && mkdir d && : > e"));
    ASSERT_NO_FATAL_FAILURE(run_in(src, "7z a -bd -m0=LZMA2:d=1m:c=1m -mmt=4 '" + archive.string() + "' t.txt r.bin s*.log d e"));
    const std::vector<Lzma2Piece> cut = lzma2_pieces_of(archive);
    ASSERT_GE(cut.size(), 6u);
    uint64_t total_size = 0;
    std::map<std::string, std::pair<uint64_t, uint64_t>> spans;  // name: first byte, end in the block
    {
        auto opened = plan_7z_file(archive);
        ASSERT_TRUE(opened) << opened.error().full_text();
        for (const PlanEntry& entry : opened->parts.front().entries) {
            spans[entry.path.generic_string()] = {total_size, total_size + entry.size};
            total_size += entry.size;
        }
    }
    // The packed position of a byte early in the second piece inside `name`.
    auto inside = [&](const std::string& name) -> uint64_t {
        const auto [first, end] = spans.at(name);
        std::vector<const Lzma2Piece*> within;
        for (const Lzma2Piece& piece : cut)
            if (piece.start >= first && piece.start + piece.size <= end) within.push_back(&piece);
        EXPECT_GE(within.size(), 2u) << name;
        // Past the first chunk's header: control byte, sizes, properties.
        return within.size() < 2 ? 0 : within[1]->packed_start + 200;
    };

    struct Case {
        const char* what;
        std::vector<std::string> damaged;  // a byte changed inside each of these files
        std::string expected;              // the verdict's text, or its start
    };
    const std::vector<Case> cases = {
        {"undamaged", {}, ""},
        {"a stored chunk changed: only the joined CRC-32 finds it", {"r.bin"},
         "1 damaged:\n  'r.bin': the data is damaged (CRC-32 mismatch)"},
        {"a compressed chunk changed", {"t.txt"}, "1 damaged:\n  't.txt': "},
        {"two pieces changed: the first in the block's order is named", {"r.bin", "t.txt"},
         spans.at("r.bin").first < spans.at("t.txt").first ? "1 damaged:\n  'r.bin': " : "1 damaged:\n  't.txt': "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path copy = dir / "copy.7z";
        fs::copy_file(archive, copy, fs::copy_options::overwrite_existing);
        for (const std::string& name : c.damaged) {
            std::fstream f(copy, std::ios::in | std::ios::out | std::ios::binary);
            const uint64_t at = inside(name);
            ASSERT_NE(at, 0u);
            f.seekg(static_cast<std::streamoff>(at));
            const int was = f.get();
            f.seekp(static_cast<std::streamoff>(at));
            f.put(static_cast<char>(was ^ 0x5a));
        }
        auto opened = plan_7z_file(copy);
        ASSERT_TRUE(opened) << opened.error().full_text();
        ArchivePlan plan;
        plan.parts.assign(opened->parts.rbegin(), opened->parts.rend());  // the archive's end first
        plan.format = opened->format;
        plan.reader = std::move(opened->reader);
        std::atomic<uint64_t> bytes{0};
        Status tested = test_entries(plan, [&bytes](uint64_t n) { bytes.fetch_add(n); });
        if (c.expected.empty()) {
            ASSERT_TRUE(tested) << tested.error().full_text();
            EXPECT_EQ(bytes.load(), total_size);
            continue;
        }
        ASSERT_FALSE(tested);
        EXPECT_TRUE(tested.error().is(ErrorKind::Damaged));
        const std::string text = tested.error().full_text();
        EXPECT_EQ(text.substr(0, c.expected.size()), c.expected) << text;
        EXPECT_EQ(text.find('\n', c.expected.size()), std::string::npos) << text;
    }
}

}  // namespace
}  // namespace vantrel
