// The holds and waits the program's tests stand on: a held read is let go on
// every way out of its guard's scope, and a wait on a program that never gets
// where it is waited for fails at its deadline instead of holding the run.
#include "cli/held_pause.h"
#include "cli/program_fixture.h"
#include "cli/terminal_fixture.h"
#include "support/child_wait.h"
#include "support/read_hold.h"
#include "support/temp_dir.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vantrel::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

class ProgramWaits : public ::testing::Test {
protected:
    void SetUp() override { write_file(dir_ / "file", "the contents\n"); }

    std::unique_ptr<BackgroundProgram> start(const std::string& binary, const std::string& arg) {
        return std::make_unique<BackgroundProgram>(ProgramStart{{arg}, dir_.path(), {}, {}, binary});
    }
    // Reads the file once it runs.
    std::unique_ptr<BackgroundProgram> start_reader() { return start("/bin/cat", (dir_ / "file").string()); }
    // Never ends by itself, and never reads the file.
    std::unique_ptr<BackgroundProgram> start_sleeper() { return start("/bin/sleep", "600"); }

    // A hold on the file that holds its first read, or null with `why`.
    std::unique_ptr<ReadHold> hold_every_read(std::string& why) {
        auto hold = ReadHold::watch(dir_ / "file", why);
        if (hold) hold->hold_when([] { return true; });
        return hold;
    }

    TempDir dir_;
};

// The messages of the failures `step` records, caught so that they do not fail this test.
std::vector<std::string> failures_of(const std::function<void()>& step) {
    ::testing::TestPartResultArray failures;
    {
        ::testing::ScopedFakeTestPartResultReporter catching(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
        step();
    }
    std::vector<std::string> messages;
    for (int i = 0; i < failures.size(); ++i) messages.push_back(failures.GetTestPartResult(i).message());
    return messages;
}

// A step that leaves while the program waits in a held read, by a return or
// by a failed assertion, lets the read go on its way out: the reader ends
// with all it read, and no wait on it runs into its deadline.
TEST_F(ProgramWaits, AHeldReadIsLetGoOnEveryWayOutOfItsGuardsScope) {
    struct Case {
        const char* name;
        std::function<void(ReadHold&)> step;
        size_t failures;
    };
    const Case cases[] = {
        {"an early return",
         [](ReadHold& hold) {
             const ReadHoldGuard ends(&hold);
             if (hold.held_within(child_deadline)) return;
             ADD_FAILURE() << "the read was never held";
         },
         0},
        {"a failed assertion",
         [](ReadHold& hold) {
             const ReadHoldGuard ends(&hold);
             ASSERT_FALSE(hold.held_within(child_deadline)) << "the step fails while the read is held";
             ADD_FAILURE() << "the read was never held";
         },
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string why;
        const auto hold = hold_every_read(why);
        if (!hold) GTEST_SKIP() << why;
        auto reader = start_reader();
        EXPECT_EQ(failures_of([&] { c.step(*hold); }).size(), c.failures);
        const ProgramRun run = reader->wait(30s);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, "the contents\n");
    }
}

// Each wait is given a deadline far shorter than its own, on a program that
// never gets there: it gives up soon after, saying what it waited for, and
// the program is killed and reaped, a program in a held read included.
TEST_F(ProgramWaits, AWaitOnAProgramThatNeverGetsThereFailsAtItsDeadline) {
    std::string why;
    struct Case {
        const char* name;
        std::function<int()> wait;  // the program's status, or whether the pause came
        int outcome;
        std::string said;  // in the one failure the wait records; empty for none
    };
    const Case cases[] = {
        {"the end of a program that never ends", [&] { return start_sleeper()->wait(200ms).status; }, 128 + SIGKILL,
         "'/bin/sleep' '600' was still running after 200 ms, and is killed"},
        {"the end of a program in a held read",
         [&] {
             const auto hold = hold_every_read(why);
             if (!hold) return -1;
             auto reader = start_reader();
             if (!hold->held_within(child_deadline)) return -2;
             return reader->wait(200ms).status;
         },
         128 + SIGKILL, "'/bin/cat' '" + (dir_ / "file").string() + "' was still running after 200 ms"},
        {"a pause at a read never made",
         [&] {
             const auto hold = hold_every_read(why);
             if (!hold) return -1;
             auto sleeper = start_sleeper();
             return static_cast<int>(pause_while_held(*sleeper, *hold, 200ms));
         },
         0, ""},
        {"the end of a child that keeps its terminal",
         [] {
             return drive_on_terminal(program_child("/bin/sleep", {"600"}), 200ms,
                                      [](const std::string&, const Terminal&) {})
                 .child_status;
         },
         128 + SIGKILL, "the child on the terminal was still running after 5000 ms"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int outcome = 0;
        const auto started = Clock::now();
        const auto failures = failures_of([&] { outcome = c.wait(); });
        if (outcome == -1) GTEST_SKIP() << why;
        EXPECT_LT(Clock::now() - started, 30s);
        EXPECT_EQ(outcome, c.outcome);
        ASSERT_EQ(failures.size(), c.said.empty() ? 0u : 1u);
        if (!c.said.empty()) {
            EXPECT_TRUE(has(failures[0], c.said)) << failures[0];
        }
    }
}

}  // namespace
}  // namespace vantrel::testing
