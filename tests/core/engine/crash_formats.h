// Every archive kind the engine extracts in place, each packed from one
// source folder with the usual tool, for the tests that interrupt an
// extraction (kill, disk full) and compare the end result with `tar -x`.
#pragma once

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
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
        // RAR: not packed here (no RAR writer); its ready-made sets need their own reference tree.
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

// Test failures name the kind rather than dump its bytes.
inline void PrintTo(const ArchiveKind& kind, std::ostream* os) { *os << kind.name; }

inline std::string kind_name(const ::testing::TestParamInfo<ArchiveKind>& info) { return info.param.name; }

}  // namespace vantrel::testing
