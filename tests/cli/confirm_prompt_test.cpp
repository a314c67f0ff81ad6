// The [y/N] question on a real terminal (a tmux pane): keys typed before it
// shows answer nothing, and its line stays on screen once answered.
#include "cli/program_fixture.h"
#include "cli/tmux_pane.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using testing::has;
using testing::read_file;
using testing::shell_quoted;

TEST(ConfirmPrompt, KeysTypedAheadAnswerNothingAndTheAnsweredLineStays) {
    if (!testing::TmuxPane::available()) GTEST_SKIP() << "tmux is not installed";
    testing::TempDir dir;
    const fs::path work = dir / "work";
    fs::create_directories(work);
    ASSERT_EQ(testing::run_command("cd " + shell_quoted(work.string()) +
                                   " && mkdir src && echo data > src/a.txt && tar -cf a.tar src && rm -r src"),
              0);
    testing::TmuxPane pane(dir.path());
    // The keys reach the terminal while the shell waits, before vantrel runs:
    // they wait in the terminal's input like keys typed during the reading.
    // The shell goes on once the terminal has echoed them.
    ASSERT_TRUE(pane.start("cd " + shell_quoted(work.string()) + " && until [ -e go ]; do sleep 0.05; done && "
                           "XDG_STATE_HOME=" + shell_quoted((dir / "state").string()) + " " +
                           shell_quoted(testing::program().string()) + " extract a.tar; echo status $?; sleep 60"));
    ASSERT_TRUE(pane.send_keys("y Enter"));
    ASSERT_TRUE(pane.shows("y\n")) << pane.screen();
    testing::write_file(work / "go", "");

    const std::string question = "and remove a.tar during extraction? [y/N]";
    ASSERT_TRUE(pane.shows(question)) << pane.screen();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_FALSE(has(pane.screen(), "status ")) << pane.screen();
    EXPECT_TRUE(fs::exists(work / "a.tar"));
    fs::remove(work / "go");

    ASSERT_TRUE(pane.send_keys("y Enter"));
    ASSERT_TRUE(pane.shows("status 0")) << pane.screen();
    const std::string shown = pane.screen();
    EXPECT_TRUE(has(shown, question + " y\n")) << shown;
    EXPECT_TRUE(has(shown, "Extraction complete: ")) << shown;
    EXPECT_EQ(read_file(work / "a/src/a.txt"), "data\n");
}

}  // namespace
}  // namespace vantrel
