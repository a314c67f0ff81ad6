/*
 * Runs the real progress displays against a pseudo-terminal or a file put in place of the error
 * stream, and checks what arrives there. The test holds the terminal's master end and reads back
 * what the display threads write to the other end. The error stream and QUIET belong to the whole
 * process, so the redirect and the fixture put them back after use. Timing matters: a reading bar
 * may appear only after half a second, and output is read for the last time once the display has
 * ended.
 */
#include "cli/progress_display.h"

#include "cli/console_flags.h"
#include "support/temp_dir.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace vantrel::cli {
namespace {

using namespace std::chrono_literals;

// The error stream put on a pseudo-terminal (or a file) for one test.
class StderrRedirect {
public:
    // Keeps a second descriptor for the real error stream, since dup2 closes the one it replaces.
    StderrRedirect() : saved_(dup(STDERR_FILENO)) {}
    ~StderrRedirect() {
        // The error stream is restored first, so nothing written later goes to a terminal whose
        // ends are being closed.
        dup2(saved_, STDERR_FILENO);
        close(saved_);
        if (master_ >= 0) close(master_);
        if (slave_ >= 0) close(slave_);
    }
    void to_terminal() {
        winsize size{};
        // Wide enough that the expected bar lines are not cut to the terminal's width.
        size.ws_col = 120;
        size.ws_row = 40;
        ASSERT_EQ(openpty(&master_, &slave_, nullptr, nullptr, &size), 0);
        // Without this, drawn() would block in read once the terminal has nothing more to give;
        // now read returns -1 and its loop ends.
        fcntl(master_, F_SETFL, O_NONBLOCK);
        dup2(slave_, STDERR_FILENO);
    }
    void to_file(const std::filesystem::path& path) {
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        dup2(fd, STDERR_FILENO);
        // The error stream still refers to the open file, so this extra descriptor can go.
        close(fd);
    }
    // What reached the terminal so far.
    std::string drawn() {
        std::string out;
        char buf[4096];
        ssize_t n;
        while ((n = read(master_, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
        return out;
    }
    // Adds what reaches the terminal to `out` until `done` holds; false when
    // it still does not after a guard only a hung thread exceeds.
    bool drawn_until(std::string& out, const std::function<bool(const std::string&)>& done) {
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        // The check sees all the text gathered so far, not just the latest read, so a bar split
        // between two reads is still found.
        while (!done(out += drawn())) {
            if (std::chrono::steady_clock::now() > give_up) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

private:
    int saved_;
    int master_ = -1;
    int slave_ = -1;
};

class ProgressDisplay : public ::testing::Test {
protected:
    void SetUp() override {
        // A fixed terminal type keeps the result independent of the environment the tests are
        // started from.
        setenv("TERM", "xterm", 1);
        QUIET = 0;
    }
    void TearDown() override { QUIET = 0; }

    // The caller can keep the pointer and change the count while the progress thread reads the
    // same object.
    std::shared_ptr<ReadProgress> counter(uint64_t count, uint64_t total) {
        auto c = std::make_shared<ReadProgress>();
        c->count = count;
        c->total = total;
        return c;
    }
};

TEST_F(ProgressDisplay, LongCheckShowsReadingBarAfterHalfASecondAndClearsIt) {
    StderrRedirect redirect;
    redirect.to_terminal();
    auto reading = counter(10 << 20, 100 << 20);
    // Taken before the thread starts, so the time measured from here cannot come out shorter than
    // the thread's own wait.
    const auto spawned = std::chrono::steady_clock::now();
    ProgressThread progress = spawn_progress_thread(reading);
    ASSERT_TRUE(progress.thread.has_value());

    // Seen no sooner than drawn, so however late this thread runs, a bar seen
    // before half a second was drawn before it.
    std::string out;
    ASSERT_TRUE(redirect.drawn_until(out, [](const std::string& drawn) { return !drawn.empty(); }));
    EXPECT_GE(std::chrono::steady_clock::now() - spawned, 500ms) << out;
    reading->count = 50 << 20;
    // 50 of 100 MiB fills 16 of the 32 cells; the head and 15 blanks make up the rest.
    const std::string half =
        "Reading [" + std::string(16, '=') + ">" + std::string(15, ' ') + "] 50.00 MiB/100.00 MiB  50%";
    EXPECT_TRUE(redirect.drawn_until(out, [&](const std::string& drawn) { return drawn.find(half) != std::string::npos; }))
        << out;
    // Joining comes before the last read, so the sequence that clears the line has been written by
    // then.
    join_progress_thread(std::move(progress));

    out += redirect.drawn();
    // A shorter text would make size() - 4 wrap around and substr throw.
    ASSERT_GE(out.size(), 4u);
    // Carriage return, then the terminal sequence that erases to the end of the line: four bytes,
    // with nothing drawn after them.
    EXPECT_EQ(out.substr(out.size() - 4), "\r\x1b[K");
}

TEST_F(ProgressDisplay, QuickOrEmptyChecksShowNothing) {
    StderrRedirect redirect;
    redirect.to_terminal();
    join_progress_thread(spawn_progress_thread(counter(0, 100)));  // ends at once
    ProgressThread empty = spawn_progress_thread(counter(0, 0));  // nothing to count
    // Longer than the half second after which a bar would show, so the silence comes from the
    // total of 0 and not from ending early.
    std::this_thread::sleep_for(700ms);
    join_progress_thread(std::move(empty));
    EXPECT_EQ(redirect.drawn(), "");
}

TEST_F(ProgressDisplay, QuietOrRedirectedStartsNoThreadAndDrawsNothing) {
    testing::TempDir dir;
    {
        StderrRedirect redirect;
        redirect.to_terminal();
        // The error stream is a terminal here, which leaves QUIET as the only reason to draw
        // nothing.
        QUIET = 1;
        ProgressThread progress = spawn_progress_thread(counter(0, 100));
        EXPECT_FALSE(progress.thread.has_value());
        // Joining must also accept a ProgressThread that holds no thread.
        join_progress_thread(std::move(progress));
        ProgressBar bar = new_extract_progress_bar(1000, "Extracting");
        EXPECT_TRUE(bar.is_hidden());
        set_bar_position(bar, 10);
        bar.finish_and_clear();
        EXPECT_EQ(redirect.drawn(), "");
    }
    QUIET = 0;
    {
        StderrRedirect redirect;
        // The reverse case: QUIET is off, and the error stream is not a terminal.
        redirect.to_file(dir / "err");
        ProgressThread progress = spawn_progress_thread(counter(0, 100));
        EXPECT_FALSE(progress.thread.has_value());
        join_progress_thread(std::move(progress));
        ProgressBar bar = new_extract_progress_bar(1000, "Extracting");
        set_bar_position(bar, 500);
        // Leaves a bar that redraws on a steady tick time to write something, if it were going to.
        std::this_thread::sleep_for(250ms);
        bar.finish_and_clear();
    }
    // Read after the block ends, when the error stream is back in place and test messages no
    // longer go to this file.
    EXPECT_EQ(testing::read_file(dir / "err"), "");
}

TEST_F(ProgressDisplay, ExtractionBarCountsConcurrentCallbacksAndShowsArchiveLeft) {
    StderrRedirect redirect;
    redirect.to_terminal();
    ProgressBar bar = new_extract_progress_bar(4000 * 1024, "Extracting");
    show_archive_left(bar, 1500);
    std::vector<std::thread> workers;
    for (int i = 0; i < 4; ++i)
        workers.emplace_back([&] {
            // Each call adds its bytes to the position rather than replacing it: 4 threads times
            // 1000 calls times 1024 bytes make 4,096,000, the bar's whole length. A lost update
            // would leave the sum short.
            for (int n = 0; n < 1000; ++n) set_bar_position(bar, 1024);
        });
    for (auto& worker : workers) worker.join();
    EXPECT_EQ(bar.position(), 4000u * 1024);
    // The earlier message for 1500 bytes must not keep this one out. The amount is shown in units
    // of 1000, unlike the sizes beside the bar.
    show_archive_left_once(bar, 2'000'000'000);
    // The steady tick redraws with the new message.
    std::string out;
    EXPECT_TRUE(redirect.drawn_until(
        out, [](const std::string& drawn) { return drawn.find("archive: 2.0 GB") != std::string::npos; }))
        << out;
    bar.finish_and_clear();

    out += redirect.drawn();
    // Searched for rather than compared, as the output holds every redraw. 4,096,000 / 1,048,576
    // is 3.906, shown as 3.91.
    EXPECT_NE(out.find("Extracting [" + std::string(32, '=') + "] 3.91 MiB/3.91 MiB  "), std::string::npos) << out;
    EXPECT_EQ(out.substr(out.size() - 4), "\r\x1b[K");
}

}  // namespace
}  // namespace vantrel::cli
