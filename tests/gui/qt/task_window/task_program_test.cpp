// The built vantrel-gui started from the file manager's menu, offscreen, with
// the default settings (close when done): it extracts, ends with 0, and
// leaves the tree the standard tools give.
#include "cli/program_fixture.h"
#include "support/test_data.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

namespace vantrel::testing {
namespace {

namespace fs = std::filesystem;

fs::path gui_program() { return program().parent_path() / "vantrel-gui"; }

// Relative path -> content ("<dir>" for folders, "<link>" for symbolic links).
std::map<std::string, std::string> tree_of(const fs::path& root) {
    std::map<std::string, std::string> tree;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
        const std::string name = fs::relative(entry.path(), root).string();
        if (entry.is_symlink()) {
            tree[name] = "<link>";
        } else if (entry.is_directory()) {
            tree[name] = "<dir>";
        } else {
            tree[name] = read_file(entry.path());
        }
    }
    return tree;
}

bool has_journal_files(const fs::path& folder) {
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        if (entry.path().filename().string().find(".vantrel") != std::string::npos) return true;
    }
    return false;
}

class TaskProgram : public ::testing::Test {
protected:
    ProgramRun run(std::vector<std::string> args) {
        fs::create_directories(scratch_ / "runtime");
        fs::permissions(scratch_ / "runtime", fs::perms::owner_all);
        std::vector<std::string> environment = {
            "HOME=" + (scratch_ / "home").string(),
            "XDG_CONFIG_HOME=" + (scratch_ / "config").string(),
            "XDG_STATE_HOME=" + (scratch_ / "state").string(),
            "XDG_RUNTIME_DIR=" + (scratch_ / "runtime").string(),
            "QT_QPA_PLATFORM=offscreen",
            "QT_QUICK_BACKEND=software",
        };
        return run_program({std::move(args), scratch_.path(), std::move(environment), {}, gui_program()});
    }
    TempDir scratch_;
    TempDir work_;
};

TEST_F(TaskProgram, ExtractHereGivesUnzipsTree) {
    const struct {
        std::vector<std::string> options;
        bool kept;
    } cases[] = {{{}, false}, {{"--keep-archive"}, true}};
    for (const auto& c : cases) {
        const fs::path folder = work_ / (c.kept ? "kept" : "removed");
        fs::create_directories(folder / "src/game/sub");
        write_file(folder / "src/game/a.txt", "hello\n");
        write_file(folder / "src/game/sub/b.bin", text_data(400000, 7));
        ASSERT_EQ(run_command("cd '" + folder.string() + "/src' && zip -qr ../game.zip game"), 0);
        ASSERT_EQ(run_command("unzip -q '" + (folder / "game.zip").string() + "' -d '" + (folder / "ref").string() +
                              "'"),
                  0);

        std::vector<std::string> args = c.options;
        args.push_back("--extract-here");
        args.push_back((folder / "game.zip").string());
        ProgramRun result = run(args);
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(fs::exists(folder / "game.zip"), c.kept);
        EXPECT_FALSE(has_journal_files(folder));
        ASSERT_TRUE(fs::is_directory(folder / "game"));
        EXPECT_EQ(tree_of(folder / "game"), tree_of(folder / "ref/game"));
    }
}

// A batch of two archives in different folders: each lands beside its own.
TEST_F(TaskProgram, BatchOfTwoArchives) {
    for (const char* name : {"one", "two"}) {
        fs::create_directories(work_ / name / "src" / name);
        write_file(work_ / name / "src" / name / "f.txt", std::string(name) + "\n");
        ASSERT_EQ(run_command("cd '" + (work_ / name / "src").string() + "' && zip -qr ../" + name + ".zip " + name),
                  0);
    }
    ProgramRun result =
        run({"--extract-here", (work_ / "one/one.zip").string(), (work_ / "two/two.zip").string()});
    EXPECT_EQ(result.status, 0) << result.err;
    for (const char* name : {"one", "two"}) {
        EXPECT_EQ(read_file(work_ / name / name / "f.txt"), std::string(name) + "\n");
        EXPECT_FALSE(fs::exists(work_ / name / (std::string(name) + ".zip")));
    }
}

// An ISO goes through libarchive: a hard link gives both names the data, a
// symbolic link is left out, and the archive is always kept. Its folder is
// named as the engine's formats name theirs; Extract here puts one top folder
// beside the archive and several entries into that folder.
TEST_F(TaskProgram, IsoFoldersFollowTheEnginesRule) {
    fs::create_directories(work_ / "src/d");
    write_file(work_ / "src/d/f", "data\n");
    fs::create_hard_link(work_ / "src/d/f", work_ / "src/d/hard");
    fs::create_symlink("f", work_ / "src/d/sym");
    const struct {
        const char* option;
        bool second_top_entry;
        fs::path folder;  // where the archive's d/ lands
    } cases[] = {
        {"--extract-to", false, "x"},
        {"--extract-here", true, "x"},
        {"--extract-here", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.option) + " " + c.folder.string());
        fs::remove_all(work_ / "x");
        fs::remove_all(work_ / "d");
        fs::remove(work_ / "x.iso");
        write_file(work_ / "src/top.txt", "top\n");
        ASSERT_EQ(run_command("bsdtar -cf '" + (work_ / "x.iso").string() + "' --format iso9660 -C '" +
                              (work_ / "src").string() + "' " + (c.second_top_entry ? "d top.txt" : "d")),
                  0);
        ProgramRun result = run({c.option, (work_ / "x.iso").string()});
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_TRUE(fs::exists(work_ / "x.iso"));
        const std::map<std::string, std::string> expected = {{"f", "data\n"}, {"hard", "data\n"}};
        EXPECT_EQ(tree_of(work_.path() / c.folder / "d"), expected);
        EXPECT_EQ(fs::exists(work_.path() / c.folder / "top.txt"), c.second_top_entry);
        EXPECT_FALSE(fs::exists(work_ / "x.iso-extract"));
    }
}

}  // namespace
}  // namespace vantrel::testing
