/*
 * Runs the password loop with attempts that return a chosen result instead of opening an archive,
 * and compares what lands on stderr. The fixture swaps standard input for /dev/null, so its tests
 * see the loop with nobody to answer; the terminal test feeds typed lines to a child instead. A
 * last test calls the slow-check notice directly, on both sides of its size threshold and with the
 * quiet flag set.
 */
#include "cli/password_prompt.h"

#include "cli/console_flags.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/terminal_fixture.h"
#include "support/fake_format.h"

namespace vantrel::cli {
namespace {

// Standard input is not a terminal here, as when a script runs vantrel: no
// prompt can be answered, so the loop ends after the first failure.
class PasswordPromptTest : public ::testing::Test {
protected:
    // The real descriptor is kept as a duplicate, because dup2 closes what descriptor 0 held
    // before.
    void SetUp() override {
        saved_stdin = ::dup(STDIN_FILENO);
        int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        ::dup2(null, STDIN_FILENO);
        ::close(null);
    }
    void TearDown() override {
        ::dup2(saved_stdin, STDIN_FILENO);
        ::close(saved_stdin);
        // QUIET is global and the notice test leaves it set by its last case, so it is cleared
        // here, which also happens after a failed assertion.
        QUIET = 0;
    }

    ConsolePrompt prompt() { return ConsolePrompt(spawn_progress_thread(std::make_shared<ReadProgress>())); }

    int saved_stdin = -1;
};

TEST_F(PasswordPromptTest, AnnouncesOnlyAWrongPassword) {
    struct Case {
        const char* name;
        std::optional<std::string> password;
        // An empty function tests false in the attempt below, which then returns a finished
        // session.
        std::function<EngineError()> failure;  // unset: the session opens
        std::string printed;
        std::optional<ErrorKind> kind;
    };
    const Case cases[] = {
        {"wrong", "bad", wrong_password, "Incorrect password.\n", ErrorKind::WrongPassword},
        {"missing", std::nullopt, password_needed, "", ErrorKind::PasswordNeeded},
        {"another failure", "bad", [] { return damaged(error_msg_static("bad index")); }, "", ErrorKind::Damaged},
        {"right", "good", {}, "", std::nullopt},
    };
    for (const Case& c : cases) {
        int attempts = 0;
        auto attempt = [&](const std::optional<std::string>&) -> Result<Session> {
            ++attempts;
            if (c.failure) return c.failure();
            return Session{Session::Finished{Journal{}}};
        };
        ConsolePrompt console = prompt();
        ::testing::internal::CaptureStderr();
        Result<Session> opened = run_password_loop(attempt, c.password, console, nullptr, nullptr);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.printed) << c.name;
        EXPECT_EQ(attempts, 1) << c.name;
        // Has to be fatal: the error is read next, and a result that opened has none.
        ASSERT_EQ(opened.ok(), !c.kind) << c.name;
        if (c.kind) {
            EXPECT_TRUE(opened.error().is(*c.kind)) << c.name;
        }
    }
}

// On a terminal: the given password and three typed ones, each refused.
TEST(PasswordPromptOnTerminal, FourAttemptsInAll) {
    std::vector<std::string> tried;
    auto child = [&] {
        auto attempt = [&](const std::optional<std::string>& password) -> Result<Session> {
            // The placeholder keeps an attempt without a password distinct from one with an empty
            // password.
            tried.push_back(password.value_or("(none)"));
            return wrong_password();
        };
        ConsolePrompt console(spawn_progress_thread(std::make_shared<ReadProgress>()));
        Result<Session> opened = run_password_loop(attempt, "given", console, nullptr, nullptr);
        // Compared inside the child, with the verdict handed back as its status. The last entry is
        // the bare newline, which is tried as an empty password rather than ending the loop.
        const bool as_expected = !opened && opened.error().is(ErrorKind::WrongPassword) &&
                                 tried == std::vector<std::string>{"given", "one", "two", ""};
        return as_expected ? 0 : 1;
    };
    // The fourth line must stay unread: "given" uses one attempt and three prompts use the rest,
    // hence four refusals but three prompts.
    auto run = testing::run_on_terminal(child, {"one\n", "two\n", "\n", "never asked\n"});
    EXPECT_EQ(run.child_status, 0) << run.shown;
    EXPECT_EQ(testing::count_of(run.shown, "Incorrect password."), 4u) << run.shown;
    EXPECT_EQ(testing::count_of(run.shown, "Password: "), 3u) << run.shown;
}

TEST_F(PasswordPromptTest, NoticeBeforeALongProofOnly) {
    const Part part = testing::make_part(0, {testing::file_entry("data/big.bin", 100'000'000)}, 0, true);
    struct Case {
        uint64_t size;
        bool quiet;
        std::string printed;
    };
    // The threshold is 64 MiB, inclusive: 67,108,864 bytes prints the notice and one byte less
    // does not. The size shown is the argument in decimal megabytes (67.1 MB), not the entry's own
    // 100 MB.
    const Case cases[] = {
        {100'000'000, false,
         "Checking the password by decoding 'data/big.bin' (100.0 MB). This archive has no password check value, so "
         "this may take a while.\n"},
        {67'108'864, false,
         "Checking the password by decoding 'data/big.bin' (67.1 MB). This archive has no password check value, so "
         "this may take a while.\n"},
        {67'108'863, false, ""},
        {100'000'000, true, ""},
    };
    for (const Case& c : cases) {
        QUIET = c.quiet;
        ConsolePrompt console = prompt();
        ::testing::internal::CaptureStderr();
        console.slow_check_notice(part, c.size);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.printed) << c.size;
    }
}

}  // namespace
}  // namespace vantrel::cli
