/*
 * Tests the decision between starting normally and restarting with software drawing, then the
 * restart itself. The RendererCheck tests mostly feed exposure, frame and error events by hand,
 * and counting() supplies actions that add to a Counts instead of acting. The SoftwareRestart
 * tests follow the environment, the spawned copy and the exit of the process that gives way; they
 * rely on fork and /bin/sh.
 */
#include "gui/qt/start_up/renderer_check.h"
#include "gui/qt/start_up/software_restart.h"

#include "support/child_wait.h"
#include "support/temp_dir.h"

#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include <chrono>
#include <thread>

using namespace std::chrono_literals;

namespace vantrel::gui {
namespace {

struct Counts {
    int starts = 0;
    int restarts = 0;
};

// The actions keep a reference to counts, so the tests declare it before the check that uses it.
// The 50 ms interval keeps the waits below short.
RendererCheckActions counting(Counts& counts, bool backend_chosen = false) {
    return {[&counts] { ++counts.starts; }, [&counts] { ++counts.restarts; }, 50ms, backend_chosen};
}

TEST(RendererCheck, ExposedWindowThatNeverDrawsRestartsOnce) {
    Counts counts;
    RendererCheck check(counting(counts));
    check.exposure_changed(true);
    // The restart is due after 50 ms; the long limit only allows for a busy machine and costs
    // nothing when the test passes.
    ASSERT_TRUE(QTest::qWaitFor([&] { return counts.restarts == 1; }, 30000));
    // An error that arrives after the timer has already fired must not cause a second restart.
    check.scene_graph_failed("late");
    EXPECT_EQ(counts.restarts, 1);
    EXPECT_EQ(counts.starts, 0);
}

TEST(RendererCheck, FirstFrameStartsOnceAndNeverRestarts) {
    Counts counts;
    RendererCheck check(counting(counts));
    check.exposure_changed(true);
    check.frame_swapped();
    check.frame_swapped();
    // Three times the interval, so a timer left running after the first frame would have fired by
    // now.
    QTest::qWait(150);
    EXPECT_EQ(counts.starts, 1);
    EXPECT_EQ(counts.restarts, 0);
}

// Qt draws nothing for a window that is not exposed (minimised, another
// workspace): that must not count as a failed renderer.
TEST(RendererCheck, TimerRunsOnlyWhileExposed) {
    Counts counts;
    RendererCheck check(counting(counts));
    QTest::qWait(100);
    EXPECT_FALSE(check.timer_running());
    check.exposure_changed(true);
    EXPECT_TRUE(check.timer_running());
    // Hiding the window has to stop the timer, because the 100 ms that follow are twice the
    // interval.
    check.exposure_changed(false);
    QTest::qWait(100);
    EXPECT_EQ(counts.restarts, 0);
    check.exposure_changed(true);
    check.frame_swapped();
    QTest::qWait(10);
    EXPECT_EQ(counts.starts, 1);
}

TEST(RendererCheck, SceneGraphErrorRestartsAtOnce) {
    Counts counts;
    RendererCheck check(counting(counts));
    // No exposure and no waiting: the count is read straight after the call, so the restart must
    // happen inside it.
    check.scene_graph_failed("no OpenGL context");
    EXPECT_EQ(counts.restarts, 1);
}

TEST(RendererCheck, ChosenBackendNeverArmsTheTimer) {
    Counts counts;
    // The same exposure without a frame restarts in the first test; here the flag alone prevents
    // it.
    RendererCheck check(counting(counts, true));
    check.exposure_changed(true);
    EXPECT_FALSE(check.timer_running());
    QTest::qWait(100);
    EXPECT_EQ(counts.restarts, 0);
}

TEST(RendererCheck, RealWindowDrawsAndStarts) {
    Counts counts;
    RendererCheckActions actions = counting(counts);
    actions.interval = 60000ms;  // no first frame that late, however busy the machine
    RendererCheck check(actions);
    QQuickWindow window;
    window.resize(100, 100);
    check.watch(&window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // This limit is below the 60000 ms interval, so a failure here means that no frame came, not
    // that the timer fired first.
    EXPECT_TRUE(QTest::qWaitFor([&] { return counts.starts == 1; }, 50000));
    EXPECT_EQ(counts.restarts, 0);
}

TEST(SoftwareRestart, EnvironmentSetsTheSoftwareBackendOnce) {
    std::string path = "PATH=/bin";
    std::string backend = "QT_QUICK_BACKEND=opengl";
    // The name merely begins like the backend variable and must survive, so a match has to reach
    // up to the equals sign.
    std::string empty = "QT_QUICK_BACKEND_EXTRA=1";
    char* environment[] = {path.data(), backend.data(), empty.data(), nullptr};
    // The old backend value is removed and the new one appended, which leaves a single setting for
    // the copy to read.
    const std::vector<std::string> expected = {"PATH=/bin", "QT_QUICK_BACKEND_EXTRA=1", "QT_QUICK_BACKEND=software"};
    EXPECT_EQ(software_renderer_environment(environment), expected);
}

// The copy gets the raw arguments, the working folder and the variable.
TEST(SoftwareRestart, CopyGetsArgumentsFolderAndBackend) {
    testing::TempDir scratch;
    const std::string report = (scratch / "report").string();
    // After sh -c and its script, the next word becomes $0 and the one after it $1. The first has
    // a space and a byte that is not UTF-8, so splitting or converting the arguments would show in
    // the report.
    const RawArgs args = {"-c", "printf '%s|%s|%s|%s' \"$0\" \"$1\" \"$PWD\" \"$QT_QUICK_BACKEND\" > " + report,
                          "a\xff b", "--extract-here"};
    const std::filesystem::path folder = std::filesystem::current_path();
    ASSERT_TRUE(spawn_with_software_renderer("/bin/sh", args).ok());
    // The shell creates the file for the redirection before printf writes to it, so existence
    // alone could mean an empty report.
    EXPECT_TRUE(QTest::qWaitFor([&] { return std::filesystem::exists(scratch / "report") &&
                                             std::filesystem::file_size(scratch / "report") > 0; }, 30000));
    // Collects children that have ended; WNOHANG makes the loop stop instead of blocking on one
    // that still runs.
    while (waitpid(-1, nullptr, WNOHANG) > 0) {
    }
    EXPECT_EQ(testing::read_file(scratch / "report"),
              "a\xff b|--extract-here|" + folder.string() + "|software");
}

// The restart ends the process: run it in a child and read what it printed.
struct Ended {
    int status;
    std::string err;
};
Ended restart_in_child(const std::filesystem::path& executable, const std::filesystem::path& err) {
    const pid_t child = fork();
    if (child == 0) {
        // The child's stderr goes to a file so that the parent can read the notice after the child
        // has gone.
        const int fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fd, 2);
        restart_with_software_renderer({"-c", "exit 0"}, executable);
    }
    // With no status in time, -1 is used. Its low bits do not form a normal exit, so WIFEXITED is
    // false and the caller gets -1, which cannot be mistaken for an exit status from 0 to 255.
    const int raw = testing::reap_within(child, testing::child_deadline, "the restarted copy").value_or(-1);
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, testing::read_file(err)};
}

TEST(SoftwareRestart, NoticeThenZeroOrUnableThenOne) {
    testing::TempDir scratch;
    const Ended restarted = restart_in_child("/bin/sh", scratch / "restarted");
    EXPECT_EQ(restarted.status, 0);
    EXPECT_EQ(restarted.err, "vantrel-gui: OpenGL is not available; using the software renderer\n");
    // The notice is printed before the start is tried, so a failed start shows both lines and ends
    // with 1.
    const Ended failed = restart_in_child("/nonexistent/vantrel-gui", scratch / "failed");
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(failed.err,
              "vantrel-gui: OpenGL is not available; using the software renderer\n"
              "vantrel-gui: unable to restart: " + std::string(std::strerror(ENOENT)) + " (os error 2)\n");
}

TEST(SoftwareRestart, FailedStartIsAnError) {
    Status started = spawn_with_software_renderer("/nonexistent/vantrel-gui", {});
    ASSERT_FALSE(started.ok());
    // The parent itself learns why the program could not be started, rather than seeing a copy
    // that exits at once.
    EXPECT_EQ(started.error().sys_code(), ENOENT);
}

}  // namespace
}  // namespace vantrel::gui
