// Every format at every level: the archive passes the independent tools and
// the engine's own test, and extracts to the tree it was made from.
#include "tests/pack/pack_fixture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <map>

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

// Names that are not UTF-8 come back with their bytes, each file under its
// own name, and every file and folder with its mode, from the independent
// tools and from the engine. (unzip drops such bytes from any ZIP, Info-ZIP's
// own included, so bsdtar reads the ZIP.)
TEST(RoundTripEntries, NamesKeepTheirBytesAndEntriesTheirModes) {
    const std::pair<PackFormat, std::string> tools[] = {
        {PackFormat::Zip, "bsdtar -xf {} && unzip -tq {}"},
        {PackFormat::SevenZ, "7z x -y {}"},
        {PackFormat::TarGz, "bsdtar -xf {}"},
        {PackFormat::TarZst, "bsdtar -xf {}"},
    };
    using Item = std::pair<std::string, unsigned>;  // content ("" for a folder), mode
    const std::map<std::string, Item> items = {
        {"d", {"", 0750}},
        {"d/c-\xFF.txt", {"ff", 0600}},
        {"d/c-\xFE.txt", {"#!/bin/sh\n", 0755}},
        {"d/caf\xC3\xA9.txt", {"utf-8", 0644}},
        {"bad-\xFF.txt", {"bad", 0640}},
    };
    auto tree = [](const std::filesystem::path& root) {
        std::map<std::string, Item> found;
        for (const auto& item : std::filesystem::recursive_directory_iterator(root)) {
            struct stat st {};
            ::lstat(item.path().c_str(), &st);
            found[item.path().lexically_relative(root).native()] = {
                item.is_directory() ? "" : read_file(item.path()), static_cast<unsigned>(st.st_mode & 07777)};
        }
        return found;
    };
    for (const auto& [format, tool] : tools) {
        SCOPED_TRACE(pack_extension(format));
        TempDir dir;
        std::filesystem::create_directories(dir / "src" / "d");
        for (const auto& [name, item] : items) {
            if (name != "d") write_file(dir / "src" / name, item.first);
            ::chmod((dir / "src" / name).c_str(), item.second);
        }
        ASSERT_EQ(tree(dir / "src"), items);
        auto archive = dir / ("out." + std::string(pack_extension(format)));
        auto made = pack({dir / "src" / "d", dir / "src" / "bad-\xFF.txt"}, archive, format);
        ASSERT_TRUE(made) << made.error().full_text();

        const std::string engine = shell_word(vantrel_program()) + " extract --keep-archive -q --keep-free 0 -o . {}";
        for (const auto& [reader, command] : {std::pair{"tool", tool}, std::pair{"engine", engine}}) {
            SCOPED_TRACE(reader);
            const auto out = dir / reader;
            std::filesystem::create_directories(out);
            ASSERT_EQ(run_command("cd " + shell_word(out) + " && umask 022 && " + fill(command, archive)), 0);
            EXPECT_EQ(tree(out), items);
        }
    }
}

}  // namespace
}  // namespace vantrel::testing
