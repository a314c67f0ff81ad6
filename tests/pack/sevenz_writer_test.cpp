// 7z specifics as 7-Zip lists them: one LZMA2 block per file with the
// level's dictionary, an encrypted header that hides the names, empty files
// as files, folders without data or times.
#include "tests/pack/pack_fixture.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace vantrel::testing {
namespace {

namespace fs = std::filesystem;

using Item = std::map<std::string, std::string>;

// The entries of `7z l -slt`, each as its "Key = Value" lines.
std::vector<Item> slt_items(const fs::path& archive, const std::string& password) {
    const std::string text = command_output("7z l -slt -p" + shell_word(password) + " " + shell_word(archive) + " 2>&1");
    std::vector<Item> items;
    size_t at = text.find("----------\n");
    if (at == std::string::npos) return items;
    Item current;
    for (size_t pos = at + 11; pos < text.size();) {
        size_t end = text.find('\n', pos);
        std::string line = text.substr(pos, end - pos);
        pos = end == std::string::npos ? text.size() : end + 1;
        if (line.empty()) {
            if (!current.empty()) items.push_back(std::move(current));
            current.clear();
            continue;
        }
        size_t eq = line.find(" = ");
        if (eq != std::string::npos) current[line.substr(0, eq)] = line.substr(eq + 3);
    }
    if (!current.empty()) items.push_back(std::move(current));
    return items;
}

TEST(SevenZipWriter, OneLzma2BlockPerFileWithTheLevelsDictionary) {
    TempDir dir;
    make_sample_tree(dir / "tree");
    struct Case {
        uint32_t level;
        std::string password;
        std::string method;
    };
    const Case cases[] = {
        {0, "", "LZMA2:18"},   {1, "", "LZMA2:20"},          {6, "", "LZMA2:23"},
        {9, "", "LZMA2:26"},   {12, "", "LZMA2:26"},         {6, "RIGHT", "LZMA2:23"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "level " << c.level << " password '" << c.password << "'");
        auto archive = dir / fmt::format("l{}{}.7z", c.level, c.password);
        ASSERT_TRUE(pack({dir / "tree"}, archive, PackFormat::SevenZ, c.level, c.password));
        auto items = slt_items(archive, c.password.empty() ? "-" : c.password);
        ASSERT_EQ(items.size(), 8u);
        std::set<std::string> blocks;
        for (Item& item : items) {
            SCOPED_TRACE(item["Path"]);
            if (item["Path"] == "tree" || item["Path"] == "tree/empty" || item["Path"] == "tree/photos") {
                EXPECT_EQ(item["Modified"], "");
                EXPECT_EQ(item["Block"], "");
                continue;
            }
            EXPECT_NE(item["Modified"], "");
            EXPECT_NE(item["Accessed"], "");
            EXPECT_NE(item["Method"].find(c.method), std::string::npos) << item["Method"];
            EXPECT_EQ(item["Method"].find("7zAES:19") != std::string::npos, !c.password.empty());
            EXPECT_EQ(item["Encrypted"], c.password.empty() ? "-" : "+");
            blocks.insert(item["Block"]);
        }
        EXPECT_EQ(blocks.size(), 5u) << "one block per file, the empty one included";
        EXPECT_TRUE(engine_tests(archive, c.password));
    }
}

TEST(SevenZipWriter, EncryptedHeaderHidesTheNames) {
    TempDir dir;
    make_sample_tree(dir / "tree");
    write_file(dir / "tree" / "large.txt", text_data(65 << 20, 6));  // many blocks, joined under one AES chain
    auto archive = dir / "locked.7z";
    ASSERT_TRUE(pack({dir / "tree"}, archive, PackFormat::SevenZ, 1, "RIGHT"));
    const std::string without = command_output("7z l -p- " + shell_word(archive) + " 2>&1");
    EXPECT_EQ(without.find("notes.txt"), std::string::npos) << without;
    EXPECT_NE(run_command("7z l -p- " + shell_word(archive) + " >/dev/null 2>&1"), 0);
    EXPECT_NE(run_command("7z t -pWRONG " + shell_word(archive) + " >/dev/null 2>&1"), 0);
    EXPECT_EQ(run_command("7z t -pRIGHT " + shell_word(archive) + " >/dev/null 2>&1"), 0);
    EXPECT_EQ(engine_list(archive).find("notes.txt"), std::string::npos);
    EXPECT_NE(engine_list(archive, "RIGHT").find("notes.txt"), std::string::npos);
    EXPECT_TRUE(engine_tests(archive, "RIGHT"));

    // Equal files under one key still differ in their encrypted bytes: every stream has its own IV.
    fs::create_directory(dir / "twins");
    write_file(dir / "twins" / "one", text_data(5000, 9));
    write_file(dir / "twins" / "two", text_data(5000, 9));
    ASSERT_TRUE(pack({dir / "twins"}, dir / "twins.7z", PackFormat::SevenZ, 6, "RIGHT"));
    const std::string bytes = read_file(dir / "twins.7z");
    const std::string first = bytes.substr(32, 64);
    EXPECT_EQ(bytes.find(first, 33), std::string::npos);
}

// At level 0 a block is 1 MiB: larger files are coded block by block on the
// workers and joined into one LZMA2 stream, still one block of the archive
// per file; a file of exactly one block stays whole, one of exactly two
// blocks ends on a block boundary. At level 1 blocks of 1.5 to 3 MiB end
// inside the 1 MiB pieces a block is read in, and at level 6 the files are
// coded whole from several pieces. Equal inputs give equal bytes.
TEST(SevenZipWriter, LargeFilesCodedInBlocksJoinIntoOneStreamPerFile) {
    TempDir dir;
    const fs::path tree = dir / "tree";
    fs::create_directory(tree);
    write_file(tree / "split.txt", text_data((7 << 20) / 2, 11));
    write_file(tree / "exact.txt", text_data(2 << 20, 12));
    write_file(tree / "whole.txt", text_data(1 << 20, 13));
    std::string random((3 << 20) / 2, '\0');
    uint64_t x = 88172645463325252ull;
    for (char& c : random) {
        x ^= x << 13, x ^= x >> 7, x ^= x << 17;
        c = static_cast<char>(x);
    }
    write_file(tree / "random.bin", random);
    const struct {
        uint32_t level;
        const char* method;
    } levels[] = {{0, "LZMA2:18"}, {1, "LZMA2:20"}, {6, "LZMA2:23"}};
    for (const auto& level : levels)
    for (const std::string password : {"", "RIGHT"}) {
        SCOPED_TRACE(::testing::Message() << "level " << level.level << " password '" << password << "'");
        const std::string name = std::to_string(level.level) + password;
        const fs::path archive = dir / ("blocks" + name + ".7z");
        ASSERT_TRUE(pack({tree}, archive, PackFormat::SevenZ, level.level, password));
        const std::string p = password.empty() ? "-" : password;
        EXPECT_EQ(run_command("7z t -p" + p + " " + shell_word(archive) + " >/dev/null 2>&1"), 0);
        EXPECT_TRUE(engine_tests(archive, password));
        std::set<std::string> blocks;
        for (Item& item : slt_items(archive, p)) {
            if (item["Path"] == "tree") continue;
            EXPECT_NE(item["Method"].find(level.method), std::string::npos) << item["Method"];
            blocks.insert(item["Block"]);
        }
        EXPECT_EQ(blocks.size(), 4u) << "one block per file";
        const fs::path out = dir / ("x" + name);
        fs::create_directory(out);
        ASSERT_EQ(run_command("cd " + shell_word(out) + " && 7z x -y -p" + p + " " + shell_word(archive) + " >/dev/null"), 0);
        EXPECT_EQ(run_command("diff -r " + shell_word(tree) + " " + shell_word(out / "tree")), 0);
    }
    // The first reads above may have moved the access times the header keeps.
    ASSERT_TRUE(pack({tree}, dir / "a.7z", PackFormat::SevenZ, 0));
    ASSERT_TRUE(pack({tree}, dir / "b.7z", PackFormat::SevenZ, 0));
    EXPECT_EQ(read_file(dir / "a.7z"), read_file(dir / "b.7z"));
}

// Small files coded behind a slower incompressible file finish first and
// wait in memory for it: the archive still stores every entry in the walk's
// order with its own bytes, with and without a password, and the writer
// neither stalls nor mixes their outputs.
TEST(SevenZipWriter, FilesFinishedBehindASlowerOneKeepTheirOrder) {
    TempDir dir;
    const fs::path tree = dir / "tree";
    fs::create_directory(tree);
    std::string random(6 << 20, '\0');
    uint64_t x = 88172645463325252ull;
    for (char& c : random) {
        x ^= x << 13, x ^= x >> 7, x ^= x << 17;
        c = static_cast<char>(x);
    }
    write_file(tree / "a-random.bin", random);
    std::vector<std::string> order{"tree", "tree/a-random.bin"};
    for (int i = 0; i < 400; ++i) {
        const std::string name = fmt::format("s{:03}", i);
        write_file(tree / name, i % 50 == 0 ? std::string() : text_data(100 + i * 37 % 5000, 30 + i));
        order.push_back("tree/" + name);
    }
    write_file(tree / "z-text.txt", text_data(5 << 20, 31));
    order.push_back("tree/z-text.txt");
    const struct {
        uint32_t level;
        std::string password;
    } cases[] = {{0, ""}, {0, "RIGHT"}, {6, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "level " << c.level << " password '" << c.password << "'");
        const fs::path archive = dir / fmt::format("order{}{}.7z", c.level, c.password);
        ASSERT_TRUE(pack({tree}, archive, PackFormat::SevenZ, c.level, c.password));
        const std::string p = c.password.empty() ? "-" : c.password;
        std::vector<std::string> listed;
        for (Item& item : slt_items(archive, p)) listed.push_back(item["Path"]);
        EXPECT_EQ(listed, order);
        const fs::path out = dir / fmt::format("x{}{}", c.level, c.password);
        fs::create_directory(out);
        ASSERT_EQ(run_command("cd " + shell_word(out) + " && 7z x -y -p" + p + " " + shell_word(archive) + " >/dev/null"), 0);
        EXPECT_EQ(run_command("diff -r " + shell_word(tree) + " " + shell_word(out / "tree")), 0);
        EXPECT_TRUE(engine_tests(archive, c.password));
    }
}

}  // namespace
}  // namespace vantrel::testing
