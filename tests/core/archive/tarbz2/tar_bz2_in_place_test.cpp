// Whole in-place extractions of tar.bz2 archives from the usual compressors,
// whose blocks are decoded ahead on the pool, against what `tar -x` makes.
#include "core/archive/tarbz2/bzip2_magic.h"
#include "core/archive/tarbz2/tar_bz2_format.h"

#include "core/engine/extraction_fixture.h"
#include "core/engine/in_place_runs.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <span>
#include "support/test_data.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using testing::text_data;

// Marker positions in the file, true or false.
size_t markers_in(const std::string& bytes) {
    std::span<const uint8_t> view(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    size_t count = 0;
    for (std::optional<uint64_t> at = find_bzip2_magic(view, 0, 0, bytes.size() * 8); at;
         at = find_bzip2_magic(view, 0, *at + 1, bytes.size() * 8))
        ++count;
    return count;
}

class TarBz2InPlace : public testing::TarExtraction {
protected:
    void SetUp() override {
        TarExtraction::SetUp();
        fs::create_directories(src / "docs");
        testing::write_file(src / "docs" / "text.txt", text_data(700'000, 1));
        testing::write_file(src / "docs" / "small.txt", "small\n");
        testing::write_file(src / "markers.bin", testing::bzip2_marker_in_symbol_map(400'000));
        std::string noise(200'000, '\0');
        std::mt19937_64 rng(3);
        for (char& c : noise) c = static_cast<char>(rng());
        testing::write_file(src / "noise.bin", noise);
        shell(std::string("touch -d '2001-02-03 04:05:06' docs docs/* *"));
        make_tar();
    }
};

TEST_F(TarBz2InPlace, ExtractsWhatTarDoesFromEveryCompressor) {
    const auto expected = tar_reference();
    const fs::path packed = dir / "a.tar.bz2";
    const struct {
        const char* name;
        std::string command;
    } kinds[] = {
        {"bzip2 -1", "bzip2 -1 -c TAR > OUT"},
        {"lbzip2", "lbzip2 -1 -n2 -c TAR > OUT"},
        {"pbzip2", "pbzip2 -1 -p2 -c TAR > OUT"},
        // Two streams of different levels, cut inside a file.
        {"streams in a row", "head -c 600000 TAR | bzip2 -9 -c > OUT && tail -c +600001 TAR | bzip2 -1 -c >> OUT"},
    };
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.name);
        std::string command = kind.command;
        for (auto [key, value] : {std::pair{"TAR", archive.string()}, std::pair{"OUT", packed.string()}})
            for (size_t at; (at = command.find(key)) != std::string::npos;) command.replace(at, strlen(key), value);
        ASSERT_EQ(testing::run_command(command), 0) << command;

        {
            // The marker data gives its blocks false markers: more marker
            // positions than the plan's blocks and the streams' end markers.
            Result<VolumeSet> set = discover_volumes(packed, ArchiveUse::Read);
            ASSERT_TRUE(set) << set.error().full_text();
            Result<OpenedArchive> opened =
                plan_tar_bz2(std::make_shared<const VolumeSet>(std::move(*set)), std::nullopt);
            ASSERT_TRUE(opened) << opened.error().full_text();
            const auto& format = dynamic_cast<const TarBz2Format&>(*opened->reader);
            ASSERT_NE(format.planned_blocks(), nullptr);
            size_t ends = std::string_view(kind.name) == "streams in a row" ? 2 : 1;
            EXPECT_GT(markers_in(testing::read_file(packed)), format.planned_blocks()->blocks().size() + ends);
        }

        fs::remove_all(dest);
        ExtractResult result = testing::start_new(packed, dest);
        ASSERT_TRUE(result.completed()) << testing::result_text(result);
        EXPECT_EQ(testing::tree_state(dest), expected);
        EXPECT_FALSE(fs::exists(packed));
    }
}

TEST_F(TarBz2InPlace, RefusesADamagedBlockBeforeAnythingChanges) {
    const fs::path packed = dir / "a.tar.bz2";
    ASSERT_EQ(testing::run_command("bzip2 -1 -c '" + archive.string() + "' > '" + packed.string() + "'"), 0);
    std::string bytes = testing::read_file(packed);
    // Inside the first of many blocks: no later marker ends it.
    bytes[5000] = static_cast<char>(bytes[5000] ^ 0x10);
    testing::write_file(packed, bytes);

    ExtractResult result = testing::start_new(packed, dest);
    ASSERT_NE(result.error(), nullptr);
    // Planning's head read says that nothing was changed; the reader says what it found.
    EXPECT_EQ(result.error()->full_text(),
              "checking the bzip2 archive (nothing was changed); if it is damaged, download it again: the bzip2 block "
              "is damaged, or larger than any bzip2 compressor writes (no CRC-checked boundary)");
    EXPECT_TRUE(testing::read_file(packed) == bytes);
    EXPECT_FALSE(fs::exists(dest));
}

}  // namespace
}  // namespace vantrel
