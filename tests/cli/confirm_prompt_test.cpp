// The [y/N] question on a real terminal (a tmux pane): keys typed before it
// shows answer nothing, and its line stays on screen once answered.
#include "cli/program_fixture.h"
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

class ConfirmPrompt : public ::testing::Test {
protected:
    void SetUp() override {
        if (testing::run_command("command -v tmux >/dev/null") != 0) GTEST_SKIP() << "tmux is not installed";
        fs::create_directories(work());
        ASSERT_EQ(testing::run_command("cd " + shell_quoted(work().string()) +
                                       " && mkdir src && echo data > src/a.txt && tar -cf a.tar src && rm -r src"),
                  0);
    }
    void TearDown() override { tmux("kill-server"); }

    fs::path work() const { return dir_ / "work"; }

    // Runs tmux on this test's own server; `out` receives its output.
    int tmux(const std::string& args, const std::string& out = "/dev/null") {
        return testing::run_command("tmux -S " + shell_quoted((dir_ / "tmux").string()) + " " + args + " >" +
                                    shell_quoted(out) + " 2>/dev/null");
    }

    // The pane's text as shown, one line per row.
    std::string screen() {
        const fs::path shot = dir_ / "screen";
        tmux("capture-pane -p -t t", shot.string());
        return read_file(shot);
    }

    // Waits up to ten seconds for the screen to show `text`.
    bool shows(const std::string& text) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            if (has(screen(), text)) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    testing::TempDir dir_;
};

TEST_F(ConfirmPrompt, KeysTypedAheadAnswerNothingAndTheAnsweredLineStays) {
    // The keys reach the terminal while the shell still sleeps, before vantrel
    // runs: they wait in the terminal's input like keys typed during the reading.
    const std::string program = "cd " + shell_quoted(work().string()) + " && sleep 1 && XDG_STATE_HOME=" +
                                shell_quoted((dir_ / "state").string()) + " " +
                                shell_quoted(testing::program().string()) + " extract a.tar; echo status $?; sleep 60";
    ASSERT_EQ(tmux("new-session -d -s t -x 200 -y 40 " + shell_quoted(program)), 0);
    ASSERT_EQ(tmux("send-keys -t t y Enter"), 0);

    const std::string question = "and remove a.tar during extraction? [y/N]";  // tmux drops trailing blanks
    ASSERT_TRUE(shows(question)) << screen();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_FALSE(has(screen(), "status ")) << screen();
    EXPECT_TRUE(fs::exists(work() / "a.tar"));

    ASSERT_EQ(tmux("send-keys -t t y Enter"), 0);
    ASSERT_TRUE(shows("status 0")) << screen();
    const std::string shown = screen();
    EXPECT_TRUE(has(shown, question + " y\n")) << shown;
    EXPECT_TRUE(has(shown, "Extraction complete: ")) << shown;
    EXPECT_EQ(read_file(work() / "a/src/a.txt"), "data\n");
}

}  // namespace
}  // namespace vantrel
