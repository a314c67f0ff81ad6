// The console's questions: the password loop with its attempts and texts,
// the hidden prompt on a real (pseudo) terminal with echo restored however it
// ends, the [y/N] answers, and the refusal texts of an extraction.
#include "cli/console_input.h"
#include "cli/extract_checks.h"
#include "cli/nested_pass.h"
#include "cli/password_prompt.h"
#include "cli/pause_watcher.h"
#include "core/engine/archive_plan.h"
#include "core/session/session.h"

#include "support/fake_format.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <string>
#include <vector>

namespace vantrel::cli {
namespace {

namespace fs = std::filesystem;

// A session attempt that accepts only `right` and records what it was given.
struct FakeArchiveOpening {
    // With no value here even a given password is refused, since the accepting branch needs one to
    // compare with.
    std::optional<std::string> right;
    // The empty default lets the fake be built from `right` alone, as the tests do with braces.
    std::vector<std::optional<std::string>> tried = {};

    Result<Session> operator()(const std::optional<std::string>& password) {
        // Recorded before any decision, so refused attempts and the attempt without a password
        // show up in `tried` as well.
        tried.push_back(password);
        if (!password) return password_needed();
        // Finished stands in for an opened archive: the loop only has to see success, so no real
        // session is built.
        if (right && *password == *right) return Session{Session::Finished{}};
        return wrong_password();
    }
};

struct LoopRun {
    Result<Session> result;
    std::vector<std::optional<std::string>> tried;
    std::vector<std::string> prompts;
    std::string err;
    bool interrupted = false;
};

// Runs the password loop once against the fake. `given` is the first attempt, `typed` feeds the
// prompts in order, and `terminal` says whether prompting is allowed. The lambda captures the
// locals by reference, so it is only valid while this function runs.
LoopRun run_loop(std::optional<std::string> given, std::optional<std::string> right, bool terminal,
                 std::vector<std::optional<std::string>> typed) {
    FakeArchiveOpening opening{std::move(right)};
    std::vector<std::string> prompts;
    size_t next = 0;
    ConsolePasswordPrompt prompt(nullptr, terminal, [&](std::string_view text) -> Result<std::string> {
        prompts.emplace_back(text);
        // Past the typed lines the device fails; a none is Ctrl+C.
        if (next >= typed.size()) return io_error(EIO);
        // Moves on before looking at the value, so a Ctrl+C entry uses up its place in the list
        // like a typed line does.
        std::optional<std::string> line = typed[next++];
        if (!line) return paused();
        return *line;
    });
    ::testing::internal::CaptureStderr();
    // std::ref makes the attempts land in this `opening`. A copy made along the way would collect
    // them instead and leave `tried` empty here.
    Result<Session> result = run_password_loop(std::ref(opening), given, prompt, nullptr, nullptr);
    std::string err = ::testing::internal::GetCapturedStderr();
    return {std::move(result), opening.tried, prompts, err, prompt.interrupted()};
}

TEST(PasswordLoop, AttemptsPromptsAndTexts) {
    // A given password (--password or VANTREL_PASSWORD) is the first attempt.
    LoopRun given = run_loop("hunter2", "hunter2", false, {});
    ASSERT_TRUE(given.result.ok());
    EXPECT_EQ(given.tried, (std::vector<std::optional<std::string>>{"hunter2"}));
    EXPECT_EQ(given.err, "");

    // No password and no terminal: the refusal, without a prompt or "Incorrect password.".
    LoopRun none = run_loop(std::nullopt, "x", false, {});
    // Must be an assertion that stops the test, since the next line reads the error, which a
    // successful result does not have.
    ASSERT_FALSE(none.result.ok());
    EXPECT_TRUE(none.result.error().chain_has(ErrorKind::PasswordNeeded));
    EXPECT_TRUE(none.prompts.empty());
    EXPECT_EQ(none.err, "");

    // A wrong one without a terminal: announced once.
    LoopRun wrong = run_loop("bad", "x", false, {});
    EXPECT_TRUE(wrong.result.error().chain_has(ErrorKind::WrongPassword));
    EXPECT_EQ(wrong.err, "Incorrect password.\n");

    // A terminal: three typed passwords after the given one, four in all.
    LoopRun four = run_loop("bad", "x", true, {"b2", "b3", "b4", "never asked"});
    // The fifth password is there to catch a loop that asks too often: "bad" takes one attempt and
    // b2 to b4 the other three, so "never asked" must stay unread.
    EXPECT_TRUE(four.result.error().chain_has(ErrorKind::WrongPassword));
    EXPECT_EQ(four.tried, (std::vector<std::optional<std::string>>{"bad", "b2", "b3", "b4"}));
    EXPECT_EQ(four.prompts, (std::vector<std::string>{"Password: ", "Password: ", "Password: "}));
    // One line per refused attempt, the last included: four wrong passwords give four lines
    // although there were only three prompts.
    EXPECT_EQ(four.err, "Incorrect password.\nIncorrect password.\nIncorrect password.\nIncorrect password.\n");

    // Typed right on the second prompt; an empty line counts as an attempt.
    LoopRun typed = run_loop(std::nullopt, "ok", true, {"", "ok"});
    ASSERT_TRUE(typed.result.ok());
    // The loop first tries without a password and prompts only after the refusal. That attempt
    // adds an entry to `tried` but no "Incorrect password.", so the single line on stderr belongs
    // to the empty one.
    EXPECT_EQ(typed.tried, (std::vector<std::optional<std::string>>{std::nullopt, "", "ok"}));
    EXPECT_EQ(typed.err, "Incorrect password.\n");

    // Ctrl+C at the prompt ends the loop and says so; a device failure does not.
    LoopRun stopped = run_loop(std::nullopt, "ok", true, {std::nullopt});
    EXPECT_FALSE(stopped.result.ok());
    EXPECT_TRUE(stopped.interrupted);
    LoopRun failed = run_loop(std::nullopt, "ok", true, {});
    // The reader failed with EIO, but what the caller gets still carries the need for a password
    // from the first attempt.
    EXPECT_TRUE(failed.result.error().chain_has(ErrorKind::PasswordNeeded));
    EXPECT_FALSE(failed.interrupted);
}

TEST(PasswordLoop, TheReadingDisplayStopsBeforeAnythingIsPrinted) {
    FakeArchiveOpening opening{"ok"};
    // A marker the callback overwrites, so the final check tells whether the loop called it at
    // all.
    std::string err_when_stopped = "not called";
    ConsolePasswordPrompt prompt(
        [&] {
            err_when_stopped = "called";
        },
        false, [](std::string_view) -> Result<std::string> { return std::string("ok"); });
    ::testing::internal::CaptureStderr();
    (void)run_password_loop(std::ref(opening), std::string("bad"), prompt, nullptr, nullptr);
    (void)::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err_when_stopped, "called");
}

// The hidden prompt in a child on its own pseudo-terminal. `input` is what
// the user types; the child reports the line it read (or "paused") on a pipe.
struct TerminalRun {
    std::string screen;   // everything the terminal showed
    std::string read;     // what read_hidden_line gave
    int exit_signal = 0;  // the signal that ended the child, if any
    // Asked from the parent's side, so it is known even when a signal ended the child before it
    // could report.
    bool echo_after = false;
};

// Forks a child that shows the prompt, types `input` once the prompt is visible, and gathers the
// screen, the child's report and how it ended. The pipe is separate from the terminal so that the
// report cannot be mistaken for echoed text.
TerminalRun run_on_terminal(const std::string& input, bool with_watcher) {
    int report[2];
    EXPECT_EQ(pipe(report), 0);
    int master = -1;
    // forkpty gives the child the new terminal as its standard streams and as its controlling
    // terminal. Without the latter a typed Ctrl+C would not turn into SIGINT.
    pid_t child = forkpty(&master, nullptr, nullptr, nullptr);
    if (child == 0) {
        close(report[0]);
        // _exit skips the exit handlers and buffered output inherited from the test program, which
        // would otherwise run or print twice. Nothing is written to the pipe on this path, so the
        // parent's `read` stays empty.
        if (with_watcher && !install_ctrl_c_watcher()) _exit(3);
        Result<std::string> line = read_hidden_line("Password: ");
        std::string text = line ? *line : (line.error().chain_has(ErrorKind::Paused) ? "paused" : "failed");
        // Sampled after the prompt has returned, so the suffix tells whether read_hidden_line
        // itself put the echo back.
        termios now{};
        tcgetattr(STDIN_FILENO, &now);
        text += (now.c_lflag & ECHO) ? "|echo" : "|no-echo";
        (void)!write(report[1], text.data(), text.size());
        _exit(0);
    }
    // The parent must drop its own writing end. If the child dies without reporting, the read
    // further down then sees the end of the pipe instead of blocking forever.
    close(report[1]);
    TerminalRun run;
    // Collects the terminal's output until the prompt has appeared. The limit applies to each wait
    // for more output, not to the whole call.
    auto read_screen = [&](int ms) {
        char buf[512];
        pollfd p{master, POLLIN, 0};
        while (poll(&p, 1, ms) > 0) {
            ssize_t n = read(master, buf, sizeof buf);
            // On Linux, reading the master fails once the child's side is closed, so an error here
            // means the same as the end of the output.
            if (n <= 0) break;
            run.screen.append(buf, static_cast<size_t>(n));
            if (run.screen.find("Password: ") != std::string::npos) break;
        }
    };
    read_screen(5000);
    // The echo is off once the prompt is shown; typing before that would be echoed.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    (void)!write(master, input.data(), input.size());
    // Gives the child time to take the input and restore the terminal before its settings are
    // read.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    termios after{};
    // On Linux, the settings read through the master are those of the child's side, so this shows
    // the state the child left.
    run.echo_after = tcgetattr(master, &after) == 0 && (after.c_lflag & ECHO);
    int status = 0;
    // Reaped before the screen is drained: after this the child prints nothing more, and a short
    // wait is enough to pick up what is still buffered.
    waitpid(child, &status, 0);
    char buf[512];
    pollfd p{master, POLLIN, 0};
    while (poll(&p, 1, 50) > 0) {
        ssize_t n = read(master, buf, sizeof buf);
        if (n <= 0) break;
        run.screen.append(buf, static_cast<size_t>(n));
    }
    if (WIFSIGNALED(status)) run.exit_signal = WTERMSIG(status);
    // One read is enough, as the child sends its short report in a single write. After a death by
    // signal it returns 0 and `read` stays empty.
    ssize_t n = read(report[0], buf, sizeof buf);
    if (n > 0) run.read.assign(buf, static_cast<size_t>(n));
    close(report[0]);
    close(master);
    return run;
}

TEST(HiddenPrompt, TypedLineIsNotEchoedAndEchoComesBack) {
    TerminalRun run = run_on_terminal("s3cret\n", false);
    EXPECT_EQ(run.read, "s3cret|echo");
    EXPECT_NE(run.screen.find("Password: "), std::string::npos);
    // The search covers all the output up to the child's end, so an echo that came late would be
    // found too.
    EXPECT_EQ(run.screen.find("s3cret"), std::string::npos) << run.screen;
}

TEST(HiddenPrompt, CtrlCRestoresTheEcho) {
    // Without the watcher (list, test), Ctrl+C ends the program the default way, the echo back on.
    TerminalRun plain = run_on_terminal("\x03", false);
    // The byte 0x03 is the terminal's default interrupt character. The signal kills the child
    // before its report, so the echo has to be judged by `echo_after` here.
    EXPECT_EQ(plain.exit_signal, SIGINT);
    EXPECT_TRUE(plain.echo_after);

    // With it (extract), the first Ctrl+C ends the prompt as a pause.
    TerminalRun watched = run_on_terminal("\x03", true);
    // The child lives on in this case and reports by itself: the prompt returned a Paused error,
    // with the echo already on again.
    EXPECT_EQ(watched.read, "paused|echo");
    EXPECT_NE(watched.screen.find("Pausing after the current batch."), std::string::npos) << watched.screen;
}

TEST(YesNoAnswers, OnlyYAndLowerCaseYesConsent) {
    // Blanks around the answer are ignored, the tab and the carriage return included.
    for (const char* yes : {"y", "Y", "yes", "  y ", "\tyes\r"}) EXPECT_TRUE(is_consent(yes)) << yes;
    // An empty answer is a refusal, which is what the capital N in [y/N] promises. "Y" consents
    // but "Yes" does not.
    for (const char* no : {"", "n", "Yes", "YES", "yes please", "ye", "no"}) EXPECT_FALSE(is_consent(no)) << no;
}

TEST(ExtractTexts, ExistingFilesWording) {
    EXPECT_EQ(describe_existing_files("/d", "a.txt", 1).full_text(),
              "/d/a.txt already exists. Use --replace to replace existing files, or choose another destination");
    // The count includes the file that is named, so 2 reads as "and 1 other file".
    EXPECT_EQ(describe_existing_files("/d", "a.txt", 2).full_text(),
              "/d/a.txt and 1 other file already exist. Use --replace to replace existing files, or choose another "
              "destination");
    EXPECT_EQ(describe_existing_files("/d", "x/b", 4).full_text(),
              "/d/x/b and 3 other files already exist. Use --replace to replace existing files, or choose another "
              "destination");
    EXPECT_EQ(existing_files_text(1), "1 existing file");
    EXPECT_EQ(existing_files_text(3), "3 existing files");
}

TEST(ExtractTexts, InPlaceRefusalsUnlessKept) {
    testing::TempDir dir;
    // Builds the plan of a 100-byte volume whose archive holds one 10-byte file, with or without a
    // reason that forbids extracting in place.
    auto plan_with = [&](std::optional<std::string> blocker) {
        testing::FakeArchive fake;
        fake.parts = {testing::make_part(0, {testing::file_entry("a", 10)})};
        fake.tail_start = 10;
        fake.blocker = std::move(blocker);
        auto volumes = testing::sparse_volume_set(dir / "a.7z", 100);
        return check_archive_layout(volumes, testing::open_fake(std::move(fake)), 100);
    };
    Result<ArchivePlan> blocked = plan_with("this archive is solid");
    ASSERT_TRUE(blocked.ok()) << blocked.error().full_text();
    // The blocker's text opens the message and the advice is added after it, so a blocker has to
    // read as the start of a sentence.
    EXPECT_EQ(check_in_place_possible(*blocked, false).error().full_text(),
              "this archive is solid. Run the command again with --keep-archive to extract it and keep the archive, "
              "or extract it with another program");
    // The same plan passes once the archive is to be kept, since the blocker only concerns
    // extraction in place.
    EXPECT_TRUE(check_in_place_possible(*blocked, true).ok());

    Result<ArchivePlan> linked = plan_with(std::nullopt);
    ASSERT_TRUE(linked.ok());
    EXPECT_TRUE(check_in_place_possible(*linked, false).ok());
    fs::create_hard_link(dir / "a.7z", dir / "elsewhere.7z");
    // The plan is the one that passed just before the link was made, so the check has to look at
    // the file on disk and not at something stored in the plan.
    Status refused = check_in_place_possible(*linked, false);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().full_text(),
              (dir / "a.7z").string() + " has another hard link, which extracting in place would empty as well. Run "
                                        "the command again with --keep-archive to extract it and keep the archive, "
                                        "or extract it with another program");
}

TEST(ExtractTexts, NestedSummaryNamesEveryArchivesState) {
    const std::vector<fs::path> candidates = {"/o/a.zip", "/o/b.7z", "/o/c.tar"};
    ::testing::internal::CaptureStdout();
    // The index counts from zero, so 1 prints as "2 of 3": the archives before it count as
    // extracted, those after it as not started. 130 is the status of a run ended by Ctrl+C.
    print_nested_summary(candidates, 1, 130, true);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "\nStopped at nested archive 2 of 3.\n"
              "  /o/a.zip  (extracted)\n"
              "  /o/b.7z  (paused, progress saved)\n"
              "  /o/c.tar  (not started)\n"
              "To continue, run `vantrel extract <archive>` on each one that is not extracted. An archive with saved "
              "progress resumes where it stopped.\n");
    ::testing::internal::CaptureStdout();
    print_nested_summary(std::vector<fs::path>{"/o/a.zip"}, 0, 1, false);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "\nStopped at nested archive 1 of 1.\n  /o/a.zip  (not extracted)\n"
              "To continue, run `vantrel extract <archive>` on each one that is not extracted. An archive with saved "
              "progress resumes where it stopped.\n");
}

TEST(ExtractTexts, WrittenFilesLeaveOutKeptOnesAndAreAbsolute) {
    const std::vector<fs::path> entries = {"a/x.zip", "b.txt", "./c/d.tar"};
    const std::vector<fs::path> kept = {"b.txt", "c//d.tar"};
    // Paths are compared by meaning, not spelling: "c//d.tar" removes "./c/d.tar" from the list,
    // and "/dest/./out" comes back as "/dest/out".
    EXPECT_EQ(written_file_paths(entries, kept, "/dest/./out"), std::vector<fs::path>{"/dest/out/a/x.zip"});
    EXPECT_TRUE(same_path("/a//b/./c", "/a/b/c"));
    // Case matters, so two names that differ only in case remain two files.
    EXPECT_FALSE(same_path("/a/B", "/a/b"));
}

}  // namespace
}  // namespace vantrel::cli
