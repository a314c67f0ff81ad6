// Every format at every level: the archive passes the independent tools and
// the engine's own test, and extracts to the tree it was made from.
#include "tests/pack/pack_fixture.h"

#include <gtest/gtest.h>

namespace vantrel::testing {
namespace {

struct FormatCase {
    PackFormat format;
    std::string check;    // the independent tool's test, "{}" for the archive
    std::string extract;  // its extraction into the current folder
};

const std::vector<FormatCase> formats = {
    {PackFormat::Zip, "unzip -tq {} && 7z t {}", "unzip -q {}"},
    {PackFormat::SevenZ, "7z t {}", "7z x -y {}"},
    {PackFormat::TarGz, "gzip -t {} && tar -tvzf {} && bsdtar -tvf {}", "tar -xzf {}"},
    {PackFormat::TarZst, "zstd -qt {} && tar -I zstd -tvf {} && bsdtar -tvf {}", "tar -I zstd -xf {}"},
};

std::string fill(std::string tmpl, const std::filesystem::path& archive) {
    for (size_t at; (at = tmpl.find("{}")) != std::string::npos;) tmpl.replace(at, 2, shell_word(archive));
    return "(" + tmpl + ") >/dev/null 2>&1";
}

class RoundTrip : public ::testing::TestWithParam<std::tuple<size_t, uint32_t>> {};

TEST_P(RoundTrip, ToolsAndEngineReadBackTheTree) {
    const FormatCase& format = formats[std::get<0>(GetParam())];
    const uint32_t level = std::get<1>(GetParam());
    TempDir dir;
    make_sample_tree(dir / "tree");
    auto archive = dir / ("out." + std::string(pack_extension(format.format)));
    auto made = pack({dir / "tree"}, archive, format.format, level);
    ASSERT_TRUE(made) << made.error().full_text();
    EXPECT_EQ(made->archive_path, archive);
    EXPECT_EQ(made->files, 5u);
    EXPECT_EQ(made->folders, 3u);
    EXPECT_EQ(made->archive_size, std::filesystem::file_size(archive));

    EXPECT_EQ(run_command(fill(format.check, archive)), 0);
    EXPECT_TRUE(engine_tests(archive));
    std::filesystem::create_directories(dir / "x");
    ASSERT_EQ(run_command("cd " + shell_word(dir / "x") + " && " + fill(format.extract, archive)), 0);
    EXPECT_EQ(run_command("diff -r " + shell_word(dir / "tree") + " " + shell_word(dir / "x" / "tree") + " >/dev/null"), 0);
}

INSTANTIATE_TEST_SUITE_P(EveryFormatAndLevel, RoundTrip,
                         ::testing::Combine(::testing::Range<size_t>(0, 4), ::testing::Values(0u, 1u, 6u, 9u, 12u)));

}  // namespace
}  // namespace vantrel::testing
