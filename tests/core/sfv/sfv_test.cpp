/*
 * Checks SFV support from text to verdict: parsing lists, deriving where a list may lie, deciding
 * which listed names belong to a volume set, and verifying volumes against their CRC-32 values.
 * The fixture writes volumes with known checksums, each test adds a list, and `verify_sfv` runs on
 * the opened set. It yields the path of the list it used, an empty value if it checked nothing, or
 * an error. Success marks the set as verified, and that mark makes later calls skip the reading,
 * so tests open a fresh set whenever they need a real second check.
 */
#include "core/sfv/sfv_list.h"
#include "core/sfv/sfv_verify.h"

#include "platform/fault.h"
#include "support/temp_dir.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::write_file;

// Computes the expected value with zlib directly, so the verifier's result is compared with an
// independent one.
uint32_t zlib_crc(const std::string& bytes) {
    return static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

// Reproducible pseudo-random bytes; a different seed gives each volume different contents. The
// unsigned arithmetic wraps by definition, and the top byte is used because the low bits of such a
// generator repeat after short cycles.
std::string volume_bytes(size_t size, unsigned seed) {
    std::string out(size, '\0');
    uint32_t x = seed * 2654435761u + 1;
    for (char& c : out) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 24);
    }
    return out;
}

// A set of volumes written into a temporary folder, opened read-only.
class SfvFixture : public ::testing::Test {
protected:
    // The seed is the count of volumes so far plus one, taken before the name is stored. `names_`
    // and `crcs_` grow together, so one index fits both.
    void add_volume(const std::string& name, size_t size) {
        std::string bytes = volume_bytes(size, static_cast<unsigned>(names_.size()) + 1);
        write_file(dir_ / name, bytes);
        names_.push_back(name);
        crcs_.push_back(zlib_crc(bytes));
    }
    // Lays the volumes end to end in the order they were added: two of 5000 bytes start at 0 and
    // 5000. Each call returns a new set that is not yet verified.
    VolumeSet open_set() {
        VolumeList list;
        uint64_t start = 0;
        for (const std::string& name : names_) {
            uint64_t size = fs::file_size(dir_ / name);
            list.push_back(Volume{dir_ / name, start, size});
            start += size;
        }
        auto set = open_volume_set(std::move(list), ArchiveUse::Read);
        EXPECT_TRUE(set.ok()) << (set.ok() ? "" : set.error().full_text());
        return std::move(set).value();
    }
    // One correct list line for the volume at this index, with an eight-digit checksum and a
    // Windows line ending.
    std::string line(size_t volume) const { return fmt::format("{} {:08X}\r\n", names_[volume], crcs_[volume]); }
    void write_list(const std::string& name, const std::string& text) { write_file(dir_ / name, text); }

    TempDir dir_;
    std::vector<std::string> names_;
    std::vector<uint32_t> crcs_;
};

const SfvCancelTest never = [] { return false; };

TEST(SfvParse, ReadsUsableLinesAndPassesOverTheRest) {
    const std::string text =
        "; made by a checker 1.0\r\n"
        "\r\n"
        "  \"my game.001\"   0a1B2c3D  \r\n"
        "sub\\game.002 +FFFFFFFF\n"
        "folder/deeper/game.003\t00000000c\r\n"
        "ten.digits 1234567890\r\n"
        "nine.digits 012345678\r\n"
        "no-checksum-here\r\n"
        "bad.hex 12g4\r\n"
        "lone.plus +\r\n"
        "minus -12\r\n"
        "\"\"\"\" 1234\r\n"
        "dup 1\r\n"
        "dup 2";
    // The last blank-separated field is the checksum and the rest is the name, stripped of quotes
    // and folders. The value must fit 32 bits, whatever its digit count: `012345678` is 0x12345678
    // and passes, `1234567890` does not fit and is dropped. A leading plus is allowed, but not
    // alone, and a minus is not. Repeated names are all kept, and the last line needs no line
    // feed.
    const std::vector<SfvEntry> entries = parse_sfv(text);
    const std::vector<std::pair<std::string, uint32_t>> expected = {
        {"my game.001", 0x0a1b2c3du}, {"game.002", 0xffffffffu}, {"game.003", 0xcu},
        {"nine.digits", 0x12345678u}, {"dup", 1},                {"dup", 2},
    };
    ASSERT_EQ(entries.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(entries[i].name, expected[i].first) << i;
        EXPECT_EQ(entries[i].crc, expected[i].second) << i;
    }
}

TEST(SfvParse, InvalidUtf8BecomesReplacementCharacterAndUnicodeBlanksAreTrimmed) {
    // U+3000 ideographic space around the line, an invalid byte in the name.
    const auto entries = parse_sfv("\xE3\x80\x80na\xFFme 1f\xE3\x80\x80\n");
    ASSERT_EQ(entries.size(), 1u);
    // The single invalid byte turns into the three bytes of U+FFFD, and the letters around it
    // survive.
    EXPECT_EQ(entries[0].name, "na\xEF\xBF\xBDme");
    EXPECT_EQ(entries[0].crc, 0x1fu);
}

// One extension is dropped at a time, from the full name to the bare stem, and `.sfv` is added at
// each step. The order is the search order, most specific first. A name without a folder gets
// `./`.
TEST(SfvCandidates, DerivedFromTheFirstVolumeName) {
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {"d/game.part01.rar", {"d/game.part01.rar.sfv", "d/game.part01.sfv", "d/game.sfv"}},
        {"game.001", {"./game.001.sfv", "./game.sfv"}},
        {"d/game", {"d/game.sfv"}},
        {"d/a.tar.gz", {"d/a.tar.gz.sfv", "d/a.tar.sfv", "d/a.sfv"}},
    };
    for (const auto& [volume, expected] : cases) {
        std::vector<std::string> got;
        for (const fs::path& path : sfv_candidates(volume)) got.push_back(path.string());
        EXPECT_EQ(got, expected) << volume;
    }
}

TEST(SfvSetNames, WhichListedNamesBelongToTheSet) {
    struct Case {
        const char* first;
        const char* listed;
        bool in_set;
    };
    // Names compare without regard to letter case, and a volume number must have the same width,
    // so `.0003` is not in a set that begins with `.001`. A first volume `.rar` also covers `.r00`
    // and `.z99`, with two digits required. A set beginning with `disk.z01` accepts only that very
    // name.
    const Case cases[] = {
        {"Game.001", "GAME.001", true},
        {"game.001", "game.003", true},
        {"game.001", "game.0003", false},
        {"game.001", "other.003", false},
        {"game.001", "game.00a", false},
        {"game.part01.rar", "GAME.PART07.RAR", true},
        {"game.part01.rar", "game.part.rar", false},
        {"game.part01.rar", "game.part7x.rar", false},
        {"game.part01.rar", "other.part02.rar", false},
        {"game.rar", "game.r00", true},
        {"game.rar", "game.z99", true},
        {"game.rar", "game.q00", false},
        {"game.rar", "game.r0", false},
        {"disk.z01", "disk.z02", false},
        {"disk.z01", "DISK.Z01", true},
    };
    for (const Case& c : cases) EXPECT_EQ(names_volume_of_set(c.first, c.listed), c.in_set) << c.first << " " << c.listed;
}

TEST_F(SfvFixture, NoListVerifiesNothing) {
    add_volume("game.001", 1000);
    VolumeSet set = open_set();
    auto result = verify_sfv(set, never);
    ASSERT_TRUE(result.ok()) << result.error().full_text();
    // Having no list is a success with an empty value, not an error, and it must not mark the set
    // as verified.
    EXPECT_FALSE(result->has_value());
    EXPECT_FALSE(set.sfv_verified);
}

TEST_F(SfvFixture, MatchingListVerifiesEveryVolumeOnce) {
    // The odd 17 bytes make the size no round number, so the last read of this volume is a short
    // one.
    add_volume("game.part1.rar", 3 * 1024 * 1024 + 17);
    add_volume("game.part2.rar", 4096);
    // Upper-case names and checksums, comments and CRLF, as Windows tools write them.
    std::string list = "; comment\r\n";
    for (size_t i = 0; i < names_.size(); ++i)
        list += fmt::format("GAME.PART{}.RAR {:08X}\r\n", i + 1, crcs_[i]);
    write_list("game.sfv", list);
    VolumeSet set = open_set();

    auto result = verify_sfv(set, never);
    ASSERT_TRUE(result.ok()) << result.error().full_text();
    ASSERT_TRUE(result->has_value());
    EXPECT_EQ(**result, dir_ / "game.sfv");
    EXPECT_TRUE(set.sfv_verified);
    const uint64_t total = 3 * 1024 * 1024 + 17 + 4096;
    // The total covers all volumes together, and the count reaches it exactly, so no byte was read
    // twice or left out.
    EXPECT_EQ(set.progress->total.load(), total);
    EXPECT_EQ(set.progress->count.load(), total);

    // A verified set is not read again, even if its list went wrong since.
    write_list("game.sfv", "game.part1.rar 00000000\r\n");
    int asked = 0;
    // Counts each time the verifier asks whether to cancel and always answers no. It asks before
    // each read, so a count of 0 proves that no volume was read again.
    auto again = verify_sfv(set, [&] { return ++asked, false; });
    ASSERT_TRUE(again.ok());
    EXPECT_FALSE(again->has_value());
    EXPECT_EQ(asked, 0);
}

// The first two candidates exist but are a folder and a pipe, so the search must go on to the
// third instead of failing or waiting.
TEST_F(SfvFixture, PassesOverCandidatesThatAreNotUsableLists) {
    add_volume("game.part01.rar", 100);
    fs::create_directory(dir_ / "game.part01.rar.sfv");             // a folder
    ASSERT_EQ(mkfifo((dir_ / "game.part01.sfv").c_str(), 0600), 0);  // would block a reader
    // Also runs the parser's leniency through a whole verification: the folder prefix is dropped,
    // and the extra leading zero makes nine digits with an unchanged value.
    write_list("game.sfv", "sub\\game.part01.rar 0" + fmt::format("{:08x}", crcs_[0]) + "\r\n");
    VolumeSet set = open_set();

    auto result = verify_sfv(set, never);
    ASSERT_TRUE(result.ok()) << result.error().full_text();
    ASSERT_TRUE(result->has_value());
    EXPECT_EQ(**result, dir_ / "game.sfv");

    // A list naming none of the set's volumes is no list at all.
    write_list("game.sfv", "unrelated.bin 12345678\r\n");
    // A new set is essential: the first one is already verified and would return an empty value
    // without looking at the list at all.
    VolumeSet fresh = open_set();
    auto none = verify_sfv(fresh, never);
    ASSERT_TRUE(none.ok()) << none.error().full_text();
    EXPECT_FALSE(none->has_value());
}

TEST_F(SfvFixture, WrongChecksumNamesBothValues) {
    add_volume("game.001", 5000);
    add_volume("game.002", 5000);
    // The first volume matches, so the error has to come from the second. The short `1234` is
    // padded to eight digits in the message.
    write_list("game.sfv", line(0) + "game.002 1234\r\n");
    VolumeSet set = open_set();

    auto result = verify_sfv(set, never);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().full_text(),
              fmt::format("game.002 does not match its CRC-32 in game.sfv (expected 00001234, computed {:08x}). "
                          "Nothing was modified",
                          crcs_[1]));
    EXPECT_FALSE(set.sfv_verified);
}

TEST_F(SfvFixture, ListedVolumeMissingFromDisk) {
    add_volume("game.001", 100);
    add_volume("game.002", 100);
    // `other.009` is not on disk either, but it does not belong to the set and is ignored.
    // `Game.003` does belong, letter case aside, and is reported as the list spells it.
    write_list("game.sfv", line(0) + line(1) + "other.009 00000001\r\nGame.003 00000001\r\n");
    VolumeSet set = open_set();

    auto result = verify_sfv(set, never);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().full_text(), "Game.003 listed in game.sfv is missing. Nothing was modified");

    // Present beside the set (in another letter case) but not opened with it: passed over.
    write_file(dir_ / "game.003", "x");
    // The same set can be used here because the failed check did not mark it as verified, so the
    // list is examined again.
    auto later = verify_sfv(set, never);
    EXPECT_TRUE(later.ok()) << later.error().full_text();
}

TEST_F(SfvFixture, UnlistedVolumeFailsBeforeAnyRead) {
    add_volume("game.001", 100);
    add_volume("game.002", 100);
    write_list("game.sfv", line(0));
    VolumeSet set = open_set();

    int asked = 0;
    auto result = verify_sfv(set, [&] { return ++asked, false; });
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().full_text(), "game.002 has no checksum in game.sfv. Nothing was modified");
    // Lists are checked for completeness first: a volume without a checksum fails the set before
    // the cancel question is asked or any volume read.
    EXPECT_EQ(asked, 0);
}

TEST_F(SfvFixture, CancelStopsBeforeTheNextRead) {
    add_volume("game.001", 3 * 1024 * 1024);
    write_list("game.001.sfv", line(0));
    for (int stop_at : {1, 2}) {
        VolumeSet set = open_set();
        int asked = 0;
        // Answers yes at question number `stop_at`: with 1 nothing has been read, with 2 exactly
        // one read is done.
        auto result = verify_sfv(set, [&] { return ++asked >= stop_at; });
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().full_text(), "SFV verification cancelled. Nothing was modified");
        EXPECT_EQ(asked, stop_at);
        EXPECT_FALSE(set.sfv_verified);
        // The total is already set when the first question comes, so progress has a known end even
        // if cancelled at once.
        EXPECT_EQ(set.progress->total.load(), 3u * 1024 * 1024);
        // Nothing read when cancelled at once; one read when cancelled at the second question.
        EXPECT_EQ(set.progress->count.load() == 0, stop_at == 1);
        // The volume is large enough that a single read cannot cover it, which leaves something to
        // cancel.
        EXPECT_LT(set.progress->count.load(), 3u * 1024 * 1024);
    }
}

TEST_F(SfvFixture, ReadFailureNamesTheVolume) {
    add_volume("game.001", 1000);
    write_list("game.001.sfv", line(0));
    VolumeSet set = open_set();
    // The list takes two reads (its bytes, then the end); the third is the volume's.
    platform::ScopedFault fault("read", EIO, 3);
    auto result = verify_sfv(set, never);
    ASSERT_FALSE(result.ok());
    // The message names the volume being read, not the list, and the system error code is kept
    // separately.
    EXPECT_EQ(result.error().short_text(), fmt::format("reading {}. Nothing was modified", (dir_ / "game.001").string()));
    EXPECT_EQ(result.error().sys_code(), EIO);
}

}  // namespace
}  // namespace vantrel
