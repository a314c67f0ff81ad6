/*
 * Tests the folders file, a JSON list whose count and CRC the journal holds, along with two
 * helpers that handle directory trees without passing through links. Text is serialized, written
 * and read back; the reader then gets altered files, which it refuses with one and the same
 * message. The journal-level check comes next, where a file that can't be read brings advice on
 * what to do. The last two tests build real trees with links in them.
 */
#include "core/journal/folders_file.h"

#include "core/journal/file_bytes.h"
#include "core/journal/journal_paths.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace vantrel {
namespace {

using testing::TempDir;
using testing::read_file;
using testing::write_file;

TEST(FoldersFile, WritesCompactTextWithOnlyPresentKeys) {
    std::vector<Folder> folders = {
        {"a", std::nullopt, std::nullopt},
        {"a/b", 0755, std::nullopt},
        {"c d/\"e\"", 0700, FolderTime{-1, 500000000}},
    };
    // Modes are octal in the code and decimal in the file: 0755 becomes 493 and 0700 becomes 448.
    // An unset mode or time leaves its key out.
    auto text = serialize_folders(folders);
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, R"([{"path":"a"},{"path":"a/b","mode":493},)"
                     R"({"path":"c d/\"e\"","mode":448,"mtime":[-1,500000000]}])");
    // A path that is not valid UTF-8 can't be a JSON string, so its bytes are written as hex in an
    // object.
    EXPECT_EQ(*serialize_folders({{"not\xff", std::nullopt, std::nullopt}}), R"([{"path":{"bytes":"6e6f74ff"}}])");
}

class FoldersFileRead : public ::testing::Test {
protected:
    // Writes text as the folders file and reads it with its own CRC.
    Result<std::vector<Folder>> read_text(const std::string& text, uint64_t count) {
        // Since the CRC is taken from the text itself, the checksum matches, and what decides is
        // the count and the parsing.
        write_file(path_, text);
        return read_folders_file(path_, count, crc32_of(text));
    }

    TempDir dir_;
    std::filesystem::path path_ = dir_ / "game.zip.vantrel-folders";
};

TEST_F(FoldersFileRead, ReadsBackWhatWasWrittenAndTheOtherForms) {
    std::vector<Folder> folders = {{"x/ü", 01777, FolderTime{1700000000, 999999999}},
                                   {"y", std::nullopt, std::nullopt}, {"z\xff", 0700, std::nullopt}};
    auto written = read_text(*serialize_folders(folders), 3);
    ASSERT_TRUE(written) << written.error().full_text();
    EXPECT_EQ(*written, folders);

    // Null counts as absent, unknown keys are passed over, key order is free, and a record may be
    // an array of path, mode and time in that order.
    auto other = read_text(R"( [ {"mtime":null,"x":[1],"path":"p","mode":null}, ["q",1,[2,3]] ] )", 2);
    ASSERT_TRUE(other) << other.error().full_text();
    EXPECT_EQ((*other)[0], (Folder{"p", std::nullopt, std::nullopt}));
    EXPECT_EQ((*other)[1], (Folder{"q", 1, FolderTime{2, 3}}));
}

TEST_F(FoldersFileRead, RefusesAnythingButAnIntactFile) {
    const std::string good = R"([{"path":"a"},{"path":"b"}])";
    write_file(path_, good);
    const std::string mismatch = path_.native() + " does not match its journal";

    std::string changed = good;
    // Index 10 is the "a" of the first path. The text stays valid JSON with a usable path, so the
    // CRC alone gives the change away.
    changed[10] = 'z';
    write_file(path_, changed);
    EXPECT_EQ(read_folders_file(path_, 2, crc32_of(good)).error().full_text(), mismatch);  // one byte changed

    const std::pair<std::string, uint64_t> bad[] = {
        {good, 3},                                        // one record fewer than recorded
        {R"([{"path":""}])", 1},                          // empty path
        {R"([{"path":"/etc"}])", 1},                      // rooted
        {R"([{"path":"../up"}])", 1},                     // parent
        {R"([{"path":"a","path":"b"}])", 1},              // key twice
        {R"([{"path":"a","mtime":[1]}])", 1},             // not a pair
        {R"([{"path":"a"}] x)", 1},                       // trailing text
    };
    for (const auto& [text, count] : bad) {
        auto got = read_text(text, count);
        ASSERT_FALSE(got) << text;
        EXPECT_EQ(got.error().full_text(), mismatch) << text;
    }
}

TEST(FoldersFileChecked, AdvisesPuttingItBack) {
    TempDir dir;
    JournalPaths paths;
    paths.folders = dir / "game.zip.vantrel-folders";
    Journal j;
    EXPECT_TRUE(load_folders_checked(j, paths));  // no folders recorded: nothing to check

    j.folders = Saved{1, 0};
    Status missing = load_folders_checked(j, paths);
    ASSERT_FALSE(missing);
    std::string text = missing.error().full_text();
    EXPECT_EQ(text.rfind("reading " + paths.folders.native() + ": No such file or directory", 0), 0u) << text;
    EXPECT_TRUE(text.ends_with(". Put it back, or run `vantrel restore` to give the archive back.")) << text;

    std::string content = R"([{"path":"a"}])";
    write_file(paths.folders, content);
    j.folders = Saved{1, crc32_of(content)};
    EXPECT_TRUE(load_folders_checked(j, paths));
}

TEST(ResolveWithoutLinks, StopsAtLinksAndMissingParts) {
    TempDir dir;
    const auto root = dir / "dest";
    std::filesystem::create_directories(root / "real/b");
    std::filesystem::create_directories(dir / "elsewhere/b");
    std::filesystem::create_directory_symlink(dir / "elsewhere", root / "a");

    // elsewhere/b exists, so following the link would give a real folder; the call has to fail all
    // the same.
    auto through_link = resolve_without_links("a/b", root);
    ASSERT_FALSE(through_link);
    EXPECT_EQ(through_link.error().full_text(), (root / "a").native() + " is a link");

    auto missing = resolve_without_links("a/none", root);  // the missing leaf is seen before the link
    // Success with an empty optional means the path is not there, which callers must tell apart
    // from an error.
    ASSERT_TRUE(missing);
    EXPECT_FALSE(missing->has_value());

    auto real = resolve_without_links("real/b", root);
    ASSERT_TRUE(real && real->has_value());
    EXPECT_EQ(**real, root / "real/b");

    // An empty path stands for the root itself.
    auto self = resolve_without_links("", root);
    ASSERT_TRUE(self && self->has_value());
    EXPECT_EQ(**self, root);
}

TEST(CollectFilesRecursive, ListsFilesAndLinksWithoutEnteringLinks) {
    TempDir dir;
    const auto root = dir / "root";
    std::filesystem::create_directories(root / "set/sub");
    std::filesystem::create_directories(dir / "outside");
    write_file(dir / "outside/secret", "x");
    write_file(root / "set/f1", "1");
    write_file(root / "set/sub/f2", "2");
    std::filesystem::create_directory_symlink(dir / "outside", root / "set/link");

    std::vector<std::filesystem::path> found;
    ASSERT_TRUE(collect_files_recursive(root, root / "set", found));
    // Directory iteration has no fixed order, so the list is sorted before comparing. Its paths
    // are relative to root, not to the folder being walked.
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::filesystem::path>{"set/f1", "set/link", "set/sub/f2"}));

    auto missing = collect_files_recursive(root, root / "none", found);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().full_text().rfind("reading " + (root / "none").native(), 0), 0u);
}

}  // namespace
}  // namespace vantrel
