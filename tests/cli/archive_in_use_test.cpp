// An archive that another process holds open is never cut under it: the
// extraction is refused with the in-use text before anything is modified,
// when it starts and again once its question is answered; after the other
// process closes the file, the same command extracts.
#include "cli/program_fixture.h"
#include "cli/tmux_pane.h"
#include "support/file_holder.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using testing::has;
using testing::FileHolder;
using testing::ProgramRun;
using testing::read_file;
using testing::shell_quoted;

class ArchiveInUse : public ::testing::Test {
protected:
    void SetUp() override { fs::create_directories(work()); }

    fs::path work() const { return dir_ / "work"; }

    ProgramRun extract(const std::string& archive) {
        return testing::run_program(
            {{"extract", "-y", archive}, dir_.path(), {"XDG_STATE_HOME=" + (dir_ / "state").string()}, work()});
    }

    // The work folder's names, each with a hash of its bytes (0 for a folder).
    std::vector<std::pair<std::string, size_t>> files() const {
        std::vector<std::pair<std::string, size_t>> found;
        for (const auto& item : fs::directory_iterator(work()))
            found.emplace_back(item.path().filename(),
                               item.is_regular_file() ? std::hash<std::string>()(read_file(item.path())) : 0);
        std::sort(found.begin(), found.end());
        return found;
    }

    testing::TempDir dir_;
};

TEST_F(ArchiveInUse, AVolumeOpenElsewhereIsRefusedUntilItIsClosed) {
    struct Case {
        std::string make;      // run in the work folder
        std::string archive;   // what the user names
        std::string held;      // the volume the other process has open
    };
    const Case cases[] = {
        {"tar -cf a.tar src", "a.tar", "a.tar"},
        {"zip -qr a.zip src", "a.zip", "a.zip"},
        {"7z a -bd -mx0 -v40k a.7z src", "a.7z.001", "a.7z.002"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.archive);
        fs::remove_all(work());
        fs::create_directories(work());
        ASSERT_EQ(testing::run_command("cd " + shell_quoted(work().string()) +
                                       " && mkdir src && head -c 100000 /dev/urandom > src/noise && echo hi > "
                                       "src/a.txt && " +
                                       c.make + " >/dev/null && rm -r src"),
                  0);
        ASSERT_TRUE(fs::exists(work() / c.held));
        const auto before = files();

        FileHolder holder(work() / c.held);
        ASSERT_TRUE(holder.holding());
        ProgramRun refused = extract(c.archive);
        EXPECT_EQ(refused.status, 1) << refused.err;
        EXPECT_EQ(refused.err,
                  "error: " + (work() / c.held).string() + " is in use by another program or Vantrel process\n");
        EXPECT_EQ(files(), before);

        holder.close();
        ProgramRun extracted = extract(c.archive);
        EXPECT_EQ(extracted.status, 0) << extracted.err;
        EXPECT_EQ(read_file(work() / "a/src/a.txt"), "hi\n");
        EXPECT_FALSE(fs::exists(work() / c.held));
    }
}

// The archive is opened elsewhere while the question waits: the check before
// the first change refuses, and nothing is modified.
TEST_F(ArchiveInUse, OpenedWhileTheQuestionWaitsIsRefusedBeforeTheFirstChange) {
    if (!testing::TmuxPane::available()) GTEST_SKIP() << "tmux is not installed";
    ASSERT_EQ(testing::run_command("cd " + shell_quoted(work().string()) +
                                   " && mkdir src && echo hi > src/a.txt && tar -cf a.tar src && rm -r src"),
              0);
    const auto before = files();
    testing::TmuxPane pane(dir_.path());
    ASSERT_TRUE(pane.start("cd " + shell_quoted(work().string()) + " && XDG_STATE_HOME=" +
                           shell_quoted((dir_ / "state").string()) + " " + shell_quoted(testing::program().string()) +
                           " extract a.tar; echo status $?; sleep 60"));
    ASSERT_TRUE(pane.shows("[y/N]")) << pane.screen();

    FileHolder holder(work() / "a.tar");
    ASSERT_TRUE(holder.holding());
    ASSERT_TRUE(pane.send_keys("y Enter"));
    ASSERT_TRUE(pane.shows("status 1")) << pane.screen();
    EXPECT_TRUE(has(pane.screen(), "a.tar is in use by another program or Vantrel process")) << pane.screen();
    EXPECT_EQ(files(), before);  // no journal, no output folder, the archive as it was

    holder.close();
    EXPECT_EQ(extract("a.tar").status, 0);
    EXPECT_EQ(read_file(work() / "a/src/a.txt"), "hi\n");
}

}  // namespace
}  // namespace vantrel
