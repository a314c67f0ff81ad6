#include "platform/fs.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace vantrel {
namespace {

namespace fs = std::filesystem;

// real/ and real/file, a link to real, a link to a file, and a link to nothing.
class ResolvedPath : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(dir / "real");
        testing::write_file(dir / "real/file", "x");
        fs::create_directory_symlink("real", dir / "link");
        fs::create_symlink("file", dir / "real/file-link");
        fs::create_symlink("nowhere", dir / "dangling");
        root = platform::canonical_path(dir.path()).value();
    }
    testing::TempDir dir;
    fs::path root;
};

TEST_F(ResolvedPath, ResolvesTheNearestExistingFolderAndAppendsTheRest) {
    struct Case {
        std::string given;
        std::string expected;
    };
    const Case cases[] = {
        {"link", "real"},
        {"link/", "real"},
        {"link/new/deeper", "real/new/deeper"},
        {"real/../link/new", "real/new"},
        // A link to nothing is not followed: the opens below refuse it later.
        {"dangling/new", "dangling/new"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::resolved_path(dir / c.given), root / c.expected) << c.given;
}

TEST_F(ResolvedPath, AFilesFolderIsResolvedAndItsOwnNameKept) {
    EXPECT_EQ(platform::resolved_folder_of(dir / "link/file-link"), root / "real/file-link");
    EXPECT_EQ(platform::resolved_folder_of(dir / "link/new.zip"), root / "real/new.zip");
}

}  // namespace
}  // namespace vantrel
