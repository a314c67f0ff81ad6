/*
 * Checks how volume names are parsed and generated, and how discovery builds a set from one named
 * file. The VolumeNames tests work on bare names, while the VolumeDiscovery tests create files,
 * because what lies on disk decides the spelling of a sibling, the scheme of an ambiguous name and
 * where a set ends. The discovery table writes paths as placeholders, which fill_paths resolves
 * once each case has its own folder. Volume indexes count from 0, whatever number the file name
 * carries.
 */
#include "core/archive/storage/volume_names.h"
#include "core/archive/storage/volume_set.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// Turns an empty result into visible text, so a table case that yields no name fails with a
// readable message instead of dereferencing nothing.
std::string name_or_none(const std::optional<fs::path>& p) { return p ? p->string() : "<none>"; }

TEST(VolumeNames, RarNamesGenerateTheirSiblings) {
    struct Case {
        const char* name;
        uint64_t index;
        const char* expected;
    };
    // The index counts from the start of the set, not from the given name: part07 with index 0
    // gives part01. The digits in the name set a minimum width, so part01 goes to part10 at index
    // 9 and grows to part100 at index 99. An all-capital name stays in capitals, but a mixed
    // "Part" becomes "part".
    const Case cases[] = {
        {"Game.part1.rar", 1, "Game.part2.rar"},
        {"Game.part1.rar", 2, "Game.part3.rar"},
        {"Game.part01.rar", 9, "Game.part10.rar"},
        {"Game.part01.rar", 99, "Game.part100.rar"},
        {"GAME.PART01.RAR", 1, "GAME.PART02.RAR"},
        {"Game.Part01.rar", 1, "Game.part02.rar"},
        {"dir/Game.part07.rar", 0, "dir/Game.part01.rar"},
    };
    for (const Case& c : cases) {
        auto rar = parse_rar_volume_name(c.name);
        ASSERT_TRUE(rar) << c.name;
        EXPECT_EQ(rar->scheme, RarScheme::NewStyle) << c.name;
        EXPECT_EQ(name_or_none(rar_volume_name(*rar, c.index)), c.expected) << c.name;
    }
    auto last = parse_rar_volume_name("Game.part1.rar");
    // The part number is the index plus one, which does not fit for the largest index, so no name
    // comes back.
    EXPECT_FALSE(rar_volume_name(*last, UINT64_MAX));
}

TEST(VolumeNames, OldStyleRarIndexesAndLimits) {
    auto rar = parse_rar_volume_name("Data.rar");
    ASSERT_TRUE(rar);
    EXPECT_EQ(rar->scheme, RarScheme::OldStyle);
    EXPECT_EQ(rar->index, 0u);
    // Index 0 is the .rar itself. After that each letter covers a hundred volumes: for 802, (802 -
    // 1) / 100 = 8 steps from 'r' to 'z' with 01 left over, giving z01. The nine letters r to z
    // end at index 900, so 901 has no name.
    const std::pair<uint64_t, const char*> names[] = {
        {0, "Data.rar"}, {1, "Data.r00"}, {100, "Data.r99"}, {101, "Data.s00"}, {802, "Data.z01"}, {900, "Data.z99"}};
    for (auto [index, expected] : names) EXPECT_EQ(name_or_none(rar_volume_name(*rar, index)), expected);
    EXPECT_FALSE(rar_volume_name(*rar, 901));
    EXPECT_EQ(name_or_none(rar_volume_name(*parse_rar_volume_name("DATA.RAR"), 1)), "DATA.R00");
}

TEST(VolumeNames, NamesThatMatchNoScheme) {
    // Each name just misses a scheme: a part number of 0, a number too large for 64 bits, a
    // numbered name with no inner extension, a z part with a needless leading zero or number 0, an
    // empty stem, a byte that is not valid UTF-8. Data.r05 is refused too, as nothing beside it
    // here shows that it belongs to a RAR set.
    for (const char* name : {"Game.part0.rar", "Game.part99999999999999999999.rar", "Movie.001", "Disk.z001",
                             "Disk.z00", "Data.r05", "plain.txt", ".zip", "x.rarr", "bad\xff.part1.rar"}) {
        EXPECT_FALSE(parse_rar_set_name(name)) << name;
        EXPECT_FALSE(parse_split_zip_set_name(name)) << name;
        EXPECT_FALSE(parse_numbered_name(name)) << name;
        // A name outside the schemes counts as its own first volume and comes back unchanged.
        EXPECT_EQ(first_volume_name(name), fs::path(name)) << name;
    }
}

TEST(VolumeNames, SplitZipAndNumberedNames) {
    auto z = parse_split_zip_name("Disk.Z01");
    ASSERT_TRUE(z);
    EXPECT_EQ(z->kind, SplitZipKind::NumberedPart);
    // Part numbers start at 1 and indexes at 0, so Z01 is index 0 and z100 further down is index
    // 99.
    EXPECT_EQ(z->index, 0u);
    EXPECT_TRUE(z->upper_case);
    auto z100 = parse_split_zip_name("Disk.z100");
    ASSERT_TRUE(z100);
    EXPECT_EQ(z100->index, 99u);
    EXPECT_EQ(parse_split_zip_name("Disk.zip")->kind, SplitZipKind::LastPart);

    EXPECT_TRUE(is_split_zip_first_part("Disk.z01"));
    EXPECT_FALSE(is_split_zip_first_part("Disk.z02"));
    EXPECT_FALSE(is_split_zip_first_part("Disk.zip"));
    // No such file exists here, so the extension's case follows the given part: Z01 leads to ZIP.
    EXPECT_EQ(name_or_none(split_zip_last_part("Disk.Z01")), "Disk.ZIP");
    EXPECT_EQ(name_or_none(split_zip_part_name("Disk.z01", 1)), "Disk.z02");
    EXPECT_EQ(name_or_none(split_zip_part_name("Disk.z01", 99)), "Disk.z100");
    // Siblings are generated only from the first part; z02 is refused as a starting point.
    EXPECT_FALSE(split_zip_part_name("Disk.z02", 1));
    // The last argument is the number of volumes. Index 2 of 3 is the last part and so the .zip,
    // index 1 is z02, and in a set of one the given name stands even though it is also the last.
    EXPECT_EQ(name_or_none(volume_name_in_set("Disk.z01", 2, 3)), "Disk.zip");
    EXPECT_EQ(name_or_none(volume_name_in_set("Disk.z01", 1, 3)), "Disk.z02");
    EXPECT_EQ(name_or_none(volume_name_in_set("Disk.z01", 0, 1)), "Disk.z01");

    auto n = parse_numbered_name("Movie.mkv.0001");
    ASSERT_TRUE(n);
    EXPECT_EQ(n->width, 4u);
    // This call takes the number to print, here 2 for 0002, whereas volume_name_at below takes an
    // index from 0, so 9 gives 010. The width is a minimum there too: 999 gives 1000.
    EXPECT_EQ(numbered_volume_name(n->stem, n->width, 2), fs::path("Movie.mkv.0002"));
    EXPECT_EQ(name_or_none(volume_name_at("Movie.mkv.001", 9)), "Movie.mkv.010");
    EXPECT_EQ(name_or_none(volume_name_at("Movie.mkv.001", 999)), "Movie.mkv.1000");
    EXPECT_FALSE(volume_name_at("plain.bin", 1));
    // A name without a scheme has index 0, itself, and no other.
    EXPECT_EQ(name_or_none(volume_name_at("plain.bin", 0)), "plain.bin");
}

// Discovery on real files. Every file of a case is named in turn; "{X}"
// in an expected text stands for the path of X in the case's folder.
struct DiscoveryCase {
    std::vector<std::string> files;
    std::string named;
    std::vector<std::string> volumes;  // the set in order, or empty when refused
    // Read only when volumes is empty; successful cases leave it blank.
    std::string refusal;
};

std::string fill_paths(std::string text, const fs::path& dir) {
    // Each pass replaces the first placeholder left, so {a.bin.001} becomes that file's path in
    // dir. The loop ends only because the inserted path holds no '{' of its own.
    for (size_t open; (open = text.find('{')) != std::string::npos;) {
        size_t close = text.find('}', open);
        text.replace(open, close - open + 1, (dir / text.substr(open + 1, close - open - 1)).string());
    }
    return text;
}

const char* kNotFirstVolume = "{} is not the first volume. Open {} instead";

std::string refusal(const char* tmpl, const std::string& named, const std::string& first) {
    std::string out = tmpl;
    // The inserted text is "{name}", which no longer matches "{}", so the next search finds the
    // second slot. This needs a name that is not empty.
    out.replace(out.find("{}"), 2, "{" + named + "}");
    out.replace(out.find("{}"), 2, "{" + first + "}");
    return out;
}

std::vector<DiscoveryCase> discovery_cases() {
    const char* not_first_zip = "{} is not the first part of a split ZIP. Open {} instead";
    const char* not_first_part = "{} is not the first part. Open {} instead";
    std::vector<DiscoveryCase> cases;
    // Each set is named from every one of its files.
    auto every_volume = [&](std::vector<std::string> files, std::vector<std::string> set, const char* tmpl,
                            std::string first) {
        for (const std::string& named : files) {
            // Only the first volume opens the set; a later member is refused with a pointer to the
            // first. A file outside the set, such as a.bin.004 after a gap, gets no case here and
            // is added by hand below.
            if (named == set.front())
                cases.push_back({files, named, set, ""});
            else if (std::find(set.begin(), set.end(), named) != set.end())
                cases.push_back({files, named, {}, refusal(tmpl, named, first)});
        }
    };
    every_volume({"Game.part1.rar", "Game.part2.rar"}, {"Game.part1.rar", "Game.part2.rar"}, kNotFirstVolume,
                 "Game.part1.rar");
    // Siblings are matched regardless of case, and the set keeps each name as it is spelled on
    // disk.
    every_volume({"GAME.PART01.RAR", "game.part02.rar", "Game.Part03.rar"},
                 {"GAME.PART01.RAR", "game.part02.rar", "Game.Part03.rar"}, kNotFirstVolume, "GAME.PART01.RAR");
    every_volume({"Data.rar", "Data.r00", "Data.r01"}, {"Data.rar", "Data.r00", "Data.r01"}, kNotFirstVolume,
                 "Data.rar");
    every_volume({"Data.RAR", "data.r00"}, {"Data.RAR", "data.r00"}, kNotFirstVolume, "Data.RAR");
    every_volume({"Disk.z01", "Disk.z02", "Disk.zip"}, {"Disk.z01", "Disk.z02", "Disk.zip"}, not_first_zip,
                 "Disk.z01");
    every_volume({"Disk.Z01", "disk.z02", "Disk.zip"}, {"Disk.Z01", "disk.z02", "Disk.zip"}, not_first_zip,
                 "Disk.Z01");
    every_volume({"Movie.mkv.001", "Movie.mkv.002", "Movie.mkv.003"}, {"Movie.mkv.001", "Movie.mkv.002", "Movie.mkv.003"},
                 not_first_part, "Movie.mkv.001");
    every_volume({"Movie.MKV.001", "movie.mkv.002"}, {"Movie.MKV.001", "movie.mkv.002"}, not_first_part,
                 "Movie.MKV.001");
    every_volume({"Movie.mkv.0001", "Movie.mkv.0002"}, {"Movie.mkv.0001", "Movie.mkv.0002"}, not_first_part,
                 "Movie.mkv.0001");
    // A gap ends the set.
    every_volume({"a.bin.001", "a.bin.002", "a.bin.004"}, {"a.bin.001", "a.bin.002"}, not_first_part, "a.bin.001");
    cases.push_back({{"a.bin.001", "a.bin.004"}, "a.bin.004", {}, refusal(not_first_part, "a.bin.004", "a.bin.001")});
    // Number 0 is not a first part. The refusal points to x.bin.001 even though that file does not
    // exist.
    cases.push_back({{"x.bin.000"}, "x.bin.000", {}, refusal(not_first_part, "x.bin.000", "x.bin.001")});
    // Single files.
    cases.push_back({{"Data.rar"}, "Data.rar", {"Data.rar"}, ""});
    // Without a Data.rar beside it, this name is treated as a single file; the same name next to
    // one is refused below.
    cases.push_back({{"Data.r05"}, "Data.r05", {"Data.r05"}, ""});
    cases.push_back({{"Disk.zip"}, "Disk.zip", {"Disk.zip"}, ""});
    cases.push_back({{"Movie.001", "Movie.002"}, "Movie.001", {"Movie.001"}, ""});
    cases.push_back({{"Game.part0.rar", "Game.part1.rar"}, "Game.part0.rar", {"Game.part0.rar"}, ""});
    // Old-style RAR beside split ZIP names.
    cases.push_back({{"Data.rar", "Data.r05"}, "Data.r05", {}, refusal(kNotFirstVolume, "Data.r05", "Data.rar")});
    // Data.z01 fits both old-style RAR and split ZIP. With Data.rar and Data.y99 present it is
    // taken as a later RAR volume, while Data.zip in the next case makes it the first part of a
    // ZIP.
    cases.push_back({{"Data.rar", "Data.y99", "Data.z01"}, "Data.z01", {},
                     refusal(kNotFirstVolume, "Data.z01", "Data.rar")});
    cases.push_back({{"Data.z01", "Data.zip"}, "Data.z01", {"Data.z01", "Data.zip"}, ""});
    // A split ZIP whose journal is beside its .zip: the .zip is still a last part.
    cases.push_back({{"Disk.zip", "Disk.z01.vantrel"}, "Disk.zip", {}, refusal(not_first_zip, "Disk.zip", "Disk.z01")});
    // The last part is missing.
    cases.push_back({{"Disk.z01", "Disk.z02"}, "Disk.z01", {},
                     "{Disk.zip} is missing. It is the last part of this split ZIP and holds its index, so put it "
                     "next to {Disk.z01} and try again. Nothing was modified"});
    // The exact name wins over a case-differing one; two case-differing ones are no unique match.
    cases.push_back({{"Set.part1.rar", "Set.part2.rar", "SET.PART2.RAR"}, "Set.part1.rar",
                     {"Set.part1.rar", "Set.part2.rar"}, ""});
    // With two candidates for part 2 and neither an exact match, the set ends after part 1.
    cases.push_back({{"Set.part1.rar", "set.part2.rar", "SET.PART2.RAR"}, "Set.part1.rar", {"Set.part1.rar"}, ""});
    return cases;
}

TEST(VolumeDiscovery, FindsEverySchemeFromEveryVolume) {
    for (const DiscoveryCase& c : discovery_cases()) {
        TempDir dir;
        // Sizes of 10, 20, 30 and so on differ from file to file, so volumes listed in the wrong
        // order would also show up as wrong starts and sizes.
        for (size_t i = 0; i < c.files.size(); ++i) testing::write_file(dir / c.files[i], std::string(10 * (i + 1), 'a' + i));
        SCOPED_TRACE(c.named + " among " + ::testing::PrintToString(c.files));
        auto set = discover_volumes(dir / c.named, ArchiveUse::Read);
        if (c.volumes.empty()) {
            ASSERT_FALSE(set);
            EXPECT_EQ(set.error().full_text(), fill_paths(c.refusal, dir.path()));
            continue;
        }
        ASSERT_TRUE(set) << set.error().full_text();
        std::vector<std::string> got;
        uint64_t start = 0;
        for (const Volume& v : set->list()) {
            got.push_back(v.path.filename().string());
            EXPECT_EQ(v.start, start);
            EXPECT_EQ(v.size, fs::file_size(v.path));
            start += v.size;
        }
        EXPECT_EQ(got, c.volumes);
        // The name functions consult the disk as well: index 1 from GAME.PART01.RAR must give the
        // existing game.part02.rar, not a generated name in capitals.
        EXPECT_EQ(first_volume_name(dir / c.named), dir / c.volumes.front());
        for (size_t i = 1; i < c.volumes.size(); ++i)
            EXPECT_EQ(name_or_none(volume_name_in_set(dir / c.named, i, c.volumes.size())),
                      (dir / c.volumes[i]).string());
    }
}

TEST(VolumeDiscovery, FirstVolumeNameOfLaterVolumes) {
    TempDir dir;
    for (const char* name : {"Disk.Z01", "Disk.Z02", "disk.zip", "Data.rar", "Data.r00", "Data.r01"})
        testing::write_file(dir / name, "x");
    EXPECT_EQ(first_volume_name(dir / "Disk.Z02"), dir / "Disk.Z01");
    // Works from the last part back to the first although the two differ in case.
    EXPECT_EQ(first_volume_name(dir / "disk.zip"), dir / "Disk.Z01");
    EXPECT_EQ(first_volume_name(dir / "Data.r01"), dir / "Data.rar");
    // The existing disk.zip wins over Disk.ZIP, the name that the capital Z would otherwise
    // produce.
    EXPECT_EQ(name_or_none(split_zip_last_part(dir / "Disk.Z01")), (dir / "disk.zip").string());
    EXPECT_EQ(name_or_none(volume_name_at(dir / "Data.rar", 2)), (dir / "Data.r01").string());
}

}  // namespace
}  // namespace vantrel
