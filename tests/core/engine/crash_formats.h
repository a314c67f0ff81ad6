// Every archive kind the engine extracts in place, each packed from one
// source folder with the usual tool, for the tests that interrupt an
// extraction (kill, disk full) and compare the end result with `tar -x`;
// and the ready-made RAR volume sets, compared with what `bsdtar` makes.
#pragma once

#include "core/archive/rar/rar_fixtures.h"
#include "core/archive/rar/rar_writer.h"
#include "core/engine/extraction_fixture.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace vantrel::testing {

struct ArchiveKind {
    const char* name;  // a test name: letters, digits and underscores
    const char* file;  // the volume the extraction is started from
    // Run in the source folder; packs everything in it into the current
    // folder's parent "pack" folder, named after `file`.
    const char* pack;
};

// Formats with several units (xz blocks, zstd frames, bzip2 blocks) are
// packed so they have many, since each unit is its own resume boundary.
inline const std::vector<ArchiveKind>& archive_kinds() {
    static const std::vector<ArchiveKind> kinds = {
        {"tar", "a.tar", "tar cf ../pack/a.tar --format=gnu *"},
        {"tar_gz", "a.tar.gz", "tar cf - --format=gnu * | gzip -1 > ../pack/a.tar.gz"},
        {"tar_bz2", "a.tar.bz2", "tar cf - --format=gnu * | bzip2 -1 > ../pack/a.tar.bz2"},
        {"tar_xz", "a.tar.xz", "tar cf - --format=gnu * | xz -0 -T1 --block-size=131072 > ../pack/a.tar.xz"},
        {"tar_zst", "a.tar.zst",
         "tar cf - --format=gnu * | split -b 262144 --filter='zstd -q -1 -c' > ../pack/a.tar.zst"},
        {"zip", "a.zip", "zip -q -r ../pack/a.zip *"},
        {"split_zip", "a.z01", "zip -q -r -s 512k ../pack/a.zip *"},
        {"numbered_zip", "a.zip.001", "7z a -tzip -v512k -bd ../pack/a.zip * > /dev/null"},
        {"numbered_tar_gz", "a.tar.gz.001",
         "tar cf - --format=gnu * | gzip -1 | split -b 524288 -d -a 3 --numeric-suffixes=1 - ../pack/a.tar.gz."},
        {"sevenz", "a.7z", "7z a -t7z -ms=off -bd ../pack/a.7z * > /dev/null"},
        // RAR: not packed here (no RAR writer); see rar_sets() below.
    };
    return kinds;
}

// Shell commands that drop the fractions of a second from the times of
// everything made since 2002: tar keeps whole seconds, 7z's ZIPs keep more.
inline constexpr const char* whole_second_times =
    "now=$(date +%s) && find . -mindepth 1 -newermt 2002-01-01 -exec touch -m -d @$now {} +";

// Packs `source` (a folder beside which "pack" is made) as `kind`; the
// archive's volumes are the files of the returned folder.
inline std::filesystem::path pack_archive(const std::filesystem::path& source, const ArchiveKind& kind) {
    const std::filesystem::path pack = source.parent_path() / "pack";
    std::filesystem::remove_all(pack);
    std::filesystem::create_directories(pack);
    EXPECT_EQ(run_command("cd '" + source.string() + "' && " + kind.pack), 0) << kind.pack;
    return pack;
}

// Copies every volume of a packed archive into `to`.
inline void copy_volumes(const std::filesystem::path& pack, const std::filesystem::path& to) {
    std::filesystem::create_directories(to);
    for (const auto& e : std::filesystem::directory_iterator(pack))
        std::filesystem::copy_file(e.path(), to / e.path().filename());
}

// A RAR volume set: ready-made in the shared fixtures, whose files are each
// split over several volumes, or written here with more parts than one batch
// holds, so that volumes are cut and deleted between commits.
struct RarSet {
    const char* name;   // a test name
    const char* first;  // the first volume
    bool ready_made = true;
    // Its data comes in more than two progress calls, so a disk filled at the
    // second runs out while the data is written, not at the journal's commit.
    bool fills_mid_run = true;
};

inline const std::vector<RarSet>& rar_sets() {
    static const std::vector<RarSet> sets = {
        {"rar4_volumes", "test_rar_multivolume_multiple_files.part1.rar", true, false},  // stored, 6 volumes
        {"rar5_volumes", "test_read_format_rar5_multiarchive.part01.rar"},              // compressed, 8 volumes
        {"rar5_many_parts", "many.part1.rar", false},
    };
    return sets;
}

// Why the set cannot be used here, or empty when its volumes are all there.
inline std::string missing_rar_set(const RarSet& set) {
    if (!set.ready_made) return {};
    if (!std::filesystem::exists(rar_fixture(set.first)))
        return "the RAR fixture " + rar_fixture(set.first).string() + " is missing";
    auto volumes = rar_set(rar_fixture(set.first));
    if (!volumes) return "the RAR fixture set of " + std::string(set.first) + " is incomplete: " + volumes.error().full_text();
    return {};
}

// A file time record for file `i` of volume `v`: the volumes store it in
// Unix seconds, with nanoseconds, and as a FILETIME.
inline std::string many_part_time(int v, int i) {
    const uint32_t seconds = 1'500'000'000 + v * 100'000 + i * 37;
    if (v == 0) return rar5_unix_time_record(seconds);
    if (v == 1) return rar5_unix_time_record(seconds, 123'456'789);
    return rar5_filetime_record(uint64_t{seconds} * 10'000'000 + 116'444'736'000'000'000ull + 4'567'890);
}

// Three stored RAR 5 volumes (many.part1.rar ...) of 400 small files and one
// of 200 KB each, from a Unix host, with a folder entry per volume, all with
// their times.
inline void write_many_part_volumes(const std::filesystem::path& pack) {
    std::mt19937 random(7);
    for (int v = 0; v < 3; ++v) {
        std::string volume = rar5_signature + rar5_main(0x0001, v);
        volume += rar5_file({.name = fmt::format("v{}", v), .dir = true, .host_os = 1,
                             .attributes = v == 1 ? 040750u : 040755u, .mtime = 1'400'000'000u + v});
        for (int i = 0; i < 400; ++i)
            volume += rar5_file({.name = fmt::format("v{}/d{}/f{:03}", v, i % 4, i),
                                 .data = fmt::format("small {} of volume {}\n", i, v),
                                 .host_os = 1,
                                 .attributes = i % 7 ? 0100644u : 0100600u,
                                 .extra = many_part_time(v, i)});
        std::string big(200000, '\0');
        for (char& c : big) c = static_cast<char>(random());
        volume += rar5_file({.name = fmt::format("v{}/big", v), .data = big, .host_os = 1, .attributes = 0100640,
                             .extra = many_part_time(v, 400)});
        write_file(pack / fmt::format("many.part{}.rar", v + 1), volume + rar5_end(v < 2));
    }
}

// Puts the set's volumes into a fresh "pack" folder in `dir`, writable as a
// user's own files are.
inline std::filesystem::path pack_rar_set(const std::filesystem::path& dir, const RarSet& set) {
    namespace fs = std::filesystem;
    const fs::path pack = dir / "pack";
    fs::remove_all(pack);
    fs::create_directories(pack);
    if (!set.ready_made) {
        write_many_part_volumes(pack);
        return pack;
    }
    auto volumes = rar_set(rar_fixture(set.first));
    EXPECT_TRUE(volumes) << volumes.error().full_text();
    if (!volumes) return pack;
    for (const Volume& v : (*volumes)->list()) {
        fs::copy_file(v.path, pack / v.path.filename());
        fs::permissions(pack / v.path.filename(), fs::perms::owner_write, fs::perm_options::add);
    }
    return pack;
}

// A tree as a kind compares it with its reference.
using TreeState = std::function<std::map<std::string, std::string>(const std::filesystem::path&)>;

// A tree state (kinds, bits, times, contents) that our RAR reader and bsdtar
// can agree on: times in whole seconds, as bsdtar drops the nanoseconds of
// RAR 5 time records and makes up some for RAR 4 extended times that store
// none; and no time for a folder the archive does not hold, which each
// extractor makes at its own moment.
inline std::map<std::string, std::string> rar_tree_state(const std::filesystem::path& root,
                                                         const std::set<std::string>& stored_folders) {
    std::map<std::string, std::string> state = tree_state(root);
    for (auto& [path, text] : state) {
        const bool folder = text.rfind("folder mode=", 0) == 0;
        if (!folder && text.rfind("file mode=", 0) != 0) continue;
        const size_t at = text.find(" mtime=");
        if (at == std::string::npos) continue;
        const size_t end = text.find(':', at);  // a folder has no content
        const size_t fraction = text.find('.', at);
        if (folder && !stored_folders.count(path)) text.erase(at, end == std::string::npos ? end : end - at);
        else if (fraction != std::string::npos && fraction < end)
            text.erase(fraction, end == std::string::npos ? end : end - fraction);
    }
    return state;
}

struct RarReference {
    std::filesystem::path pack;  // the set's volumes
    std::map<std::string, std::string> expected;
    TreeState state;  // how an extracted tree is compared with `expected`
};

// The set put into `dir`/pack, and what libarchive's RAR reader extracts from
// its volumes joined in order, as non-root users get it.
inline RarReference rar_reference(const std::filesystem::path& dir, const RarSet& set) {
    RarReference reference{pack_rar_set(dir, set), {}, {}};
    const std::filesystem::path ref = dir / "ref";
    const std::filesystem::path names = dir / "ref-names";
    std::filesystem::create_directories(ref);
    const std::string joined = "cd '" + reference.pack.string() + "' && cat $(ls | sort) | ";
    EXPECT_EQ(run_command(joined + "bsdtar -xf - -C '" + ref.string() + "' --no-same-permissions --no-same-owner"), 0);
    // The verbose listing: mode, links, owner, group, size, date (three
    // fields), then the name.
    EXPECT_EQ(run_command(joined + "bsdtar -tvf - > '" + names.string() + "'"), 0);
    std::set<std::string> stored_folders;
    std::istringstream lines(read_file(names));
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string mode, skipped, name;
        fields >> mode;
        for (int i = 0; i < 7; ++i) fields >> skipped;
        std::getline(fields >> std::ws, name);
        if (mode.rfind('d', 0) == 0) stored_folders.insert(name);
    }
    std::filesystem::remove(names);
    reference.state = [stored_folders](const std::filesystem::path& root) { return rar_tree_state(root, stored_folders); };
    reference.expected = reference.state(ref);
    EXPECT_FALSE(reference.expected.empty()) << "bsdtar extracted nothing from " << set.first;
    return reference;
}

// Test failures name the kind rather than dump its bytes.
inline void PrintTo(const ArchiveKind& kind, std::ostream* os) { *os << kind.name; }
inline void PrintTo(const RarSet& set, std::ostream* os) { *os << set.name; }

inline std::string kind_name(const ::testing::TestParamInfo<ArchiveKind>& info) { return info.param.name; }
inline std::string set_name(const ::testing::TestParamInfo<RarSet>& info) { return info.param.name; }

}  // namespace vantrel::testing
