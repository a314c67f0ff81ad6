// Archives holding names that differ only in case (as the Linux kernel's
// sources do) through the built program: both names are extracted into a
// folder that keeps them apart; into one that folds case (a vfat image) the
// archive is refused before anything is modified.
#include "cli/program_fixture.h"
#include "support/temp_dir.h"
#include "support/vfat_mount.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using testing::ProgramRun;
using testing::read_file;
using testing::shell_quoted;

struct Archive {
    std::string name;
    std::string make;  // run in a folder holding src
};

const std::vector<Archive> archives = {
    {"pairs.tar", "tar -cf pairs.tar src"},
    {"pairs.zip", "zip -qr pairs.zip src"},
    {"pairs.7z", "7z a -bd pairs.7z src >/dev/null"},
};

// Each archive made in `folder` from a tree with a file pair and a file that differs only in case from a folder.
void make_archives(const fs::path& folder) {
    fs::create_directories(folder / "src/net/xt");
    testing::write_file(folder / "src/Readme.txt", "upper\n");
    testing::write_file(folder / "src/README.TXT", "shout\n");
    testing::write_file(folder / "src/net/xt_MARK.h", "target\n");
    testing::write_file(folder / "src/net/xt_mark.h", "match\n");
    testing::write_file(folder / "src/net/XT", "file\n");
    for (const Archive& a : archives)
        ASSERT_EQ(testing::run_command("cd " + shell_quoted(folder.string()) + " && " + a.make), 0) << a.make;
    fs::remove_all(folder / "src");
}

ProgramRun extract(const fs::path& folder, const fs::path& state, const std::string& archive) {
    return testing::run_program({{"extract", "-y", archive}, state, {"XDG_STATE_HOME=" + state.string()}, folder});
}

TEST(CasePairs, BothNamesAreExtractedWhereTheFolderKeepsThemApart) {
    testing::TempDir dir;
    make_archives(dir.path());
    for (const Archive& a : archives) {
        SCOPED_TRACE(a.name);
        ProgramRun r = extract(dir.path(), dir.path(), a.name);
        EXPECT_EQ(r.status, 0) << r.err;
        const fs::path out = dir / "pairs/src";
        EXPECT_EQ(read_file(out / "Readme.txt"), "upper\n");
        EXPECT_EQ(read_file(out / "README.TXT"), "shout\n");
        EXPECT_EQ(read_file(out / "net/xt_MARK.h"), "target\n");
        EXPECT_EQ(read_file(out / "net/xt_mark.h"), "match\n");
        EXPECT_EQ(read_file(out / "net/XT"), "file\n");
        EXPECT_TRUE(fs::is_directory(out / "net/xt"));
        EXPECT_FALSE(fs::exists(dir / a.name));
        fs::remove_all(dir / "pairs");
    }
}

TEST(CasePairs, AFolderThatFoldsCaseIsRefusedBeforeAnythingIsModified) {
    std::string why;
    auto vfat = testing::VfatMount::try_mount(why);
    if (!vfat) GTEST_SKIP() << "no case-folding folder to extract into: " << why;
    testing::TempDir dir;
    make_archives(dir.path());
    for (const Archive& a : archives) {
        SCOPED_TRACE(a.name);
        fs::copy_file(dir / a.name, *vfat / a.name);
        ProgramRun r = extract(vfat->path(), dir.path(), a.name);
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find(" differ only in case, and " + vfat->path().string() +
                             " is not known to keep such names apart; extraction refused."),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(read_file(*vfat / a.name), read_file(dir / a.name));
        std::vector<std::string> left;
        for (const auto& item : fs::directory_iterator(vfat->path())) left.push_back(item.path().filename());
        EXPECT_EQ(left, std::vector<std::string>{a.name});
        fs::remove(*vfat / a.name);
    }
}

}  // namespace
}  // namespace vantrel
