/*
 * Checks how scan_output_tree clears an output folder of what a stopped run left there, before the
 * extraction goes on. The fixture describes the expected outputs in a plan, each test puts files
 * at or near those paths, and the scan must remove the job's own files and leave the user's. The
 * plan's existing_outputs_own flag decides whether finished outputs may go, and the scan's last
 * argument whether the resumed entry's working file goes too. Failure tests show that a refused
 * scan removes nothing, while a failed removal stops partway.
 */
#include "core/engine/leftovers.h"

#include "platform/fault.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "core/engine/plan_fixture.h"
#include "support/fake_format.h"
#include "support/temp_dir.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::write_file;

// A resumed plan: a solid part holding a.txt and dir/b.txt, above a part
// holding big.bin.
class LeftoversTest : public ::testing::Test {
protected:
    void SetUp() override {
        plan.parts = {testing::make_part(500, {testing::file_entry("a.txt", 10), testing::file_entry("dir/b.txt", 10),
                                               testing::folder_entry("dir")}),
                      testing::make_part(0, {testing::file_entry("big.bin", 100)})};
        // States that files at the entries' paths may be the job's own. With it off, the scan must
        // leave the tree as it is.
        plan.existing_outputs_own = true;
        fs::create_directories(out / "dir");
    }

    // The run stopped inside big.bin, now the plan's first part.
    void resume_inside_big() {
        plan.parts = {testing::make_part(500, {testing::file_entry("big.bin", 100)}),
                      testing::make_part(0, {testing::file_entry("a.txt", 10), testing::file_entry("dir/b.txt", 10)})};
        // 500 matches the first part's position above, and 4096 is the size of the working file
        // the test writes for big.bin.
        plan.resume = Resume{500, 4096, 0, 0, std::nullopt};
    }

    TempDir dir;
    fs::path out = dir / "out";
    ArchivePlan plan;
    // A complete output of a.txt or dir/b.txt, as a run names it.
    const std::string written = std::string(10, 'w');
};

// a.txt has the planned 10 bytes and goes; dir/b.txt has 4 and stays. A .tmp name isn't the job's
// working suffix, so that file stays as well.
TEST_F(LeftoversTest, RemovesWrittenFilesAndWorkingFilesOnly) {
    write_file(out / "a.txt", written);
    write_file(out / "dir/b.txt.vantrel-part", "half");
    // At an entry's path, but not what the job writes there: the user's.
    write_file(out / "dir/b.txt", "user");
    write_file(out / "a.txt.tmp", "not ours");
    write_file(out / "unrelated", "user");
    ASSERT_TRUE(scan_output_tree(plan, out, false).ok());
    EXPECT_FALSE(fs::exists(out / "a.txt"));
    EXPECT_FALSE(fs::exists(out / "dir/b.txt.vantrel-part"));
    EXPECT_TRUE(fs::exists(out / "a.txt.tmp"));
    EXPECT_TRUE(fs::exists(out / "unrelated"));
    EXPECT_TRUE(fs::exists(out / "dir/b.txt"));
    EXPECT_TRUE(fs::is_directory(out / "dir"));
}

TEST_F(LeftoversTest, NothingIsRemovedWhileTheUsersFilesAreStillInPlace) {
    write_file(out / "a.txt", "user file");
    plan.existing_outputs_own = false;
    // Comparing the whole tree catches a change anywhere in it, not just at a.txt.
    const auto before = testing::tree_snapshot(out);
    ASSERT_TRUE(scan_output_tree(plan, out, false).ok());
    EXPECT_EQ(testing::tree_snapshot(out), before);
}

// The resumed run continues big.bin from its working file, so losing that file would lose the
// resume point. a.txt will be written again and can go.
TEST_F(LeftoversTest, ResumedEntryKeepsItsWorkingFileUnlessIncluded) {
    resume_inside_big();
    write_file(out / "big.bin.vantrel-part", std::string(4096, 'x'));
    write_file(out / "a.txt", written);
    ASSERT_TRUE(scan_output_tree(plan, out, false).ok());
    EXPECT_TRUE(fs::exists(out / "big.bin.vantrel-part"));
    EXPECT_FALSE(fs::exists(out / "a.txt"));
    ASSERT_TRUE(scan_output_tree(plan, out, true).ok());
    EXPECT_FALSE(fs::exists(out / "big.bin.vantrel-part"));
}

// a.txt is removable by itself, so its survival shows that the link is found before the first
// removal.
TEST_F(LeftoversTest, LinkOnTheWayIsRefusedBeforeAnythingGoes) {
    write_file(out / "a.txt", written);
    // SetUp made a real folder here, which has to make room for the link.
    fs::remove_all(out / "dir");
    fs::create_directories(dir / "elsewhere");
    write_file(dir / "elsewhere/b.txt", "someone else's");
    fs::create_directory_symlink(dir / "elsewhere", out / "dir");
    ASSERT_FALSE(scan_output_tree(plan, out, false).ok());
    EXPECT_TRUE(fs::exists(out / "a.txt"));
    EXPECT_TRUE(fs::exists(dir / "elsewhere/b.txt"));
}

TEST_F(LeftoversTest, FailuresNameTheFolderOrTheFile) {
    write_file(out / "a.txt", written);
    // Both files have the planned size, so both are due for removal and the second unlink is the
    // one for this file.
    write_file(out / "dir/b.txt", written);
    {
        platform::ScopedFault unreadable("open", EACCES);
        Status scanned = scan_output_tree(plan, out, false);
        ASSERT_FALSE(scanned.ok());
        EXPECT_TRUE(scanned.error().full_text().starts_with("listing " + out.string() + ": ")) << scanned.error().full_text();
    }
    // A folder that can't be listed stops the scan before it removes anything.
    EXPECT_TRUE(fs::exists(out / "a.txt"));
    {
        // The second removal fails: the first leftover is gone, the second stays.
        platform::ScopedFault busy("unlink", EBUSY, 2);
        Status scanned = scan_output_tree(plan, out, false);
        ASSERT_FALSE(scanned.ok());
        EXPECT_TRUE(scanned.error().full_text().starts_with("removing stale " + (out / "dir/b.txt").string() + ": "))
            << scanned.error().full_text();
    }
    EXPECT_FALSE(fs::exists(out / "a.txt"));
    EXPECT_TRUE(fs::exists(out / "dir/b.txt"));
}

}  // namespace
}  // namespace vantrel
