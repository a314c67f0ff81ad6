/*
 * Plays both sides of the questions a worker asks the user: for a password, and for what to do
 * with existing files. ask_password_blocking and ask_replace_blocking post a request through the
 * UI poster, FakeEventLoop queues it, and run_one delivers it on the test's thread to the handler
 * FakeWindow installed, which keeps it pending until an answer function wakes the worker. The
 * poster and the handlers are shared by the whole process, so the loop and the window must be set
 * up before a worker asks and cleared before the next test. A question that gets no answer must
 * still return, with none.
 */
#include "gui/jobs/job_prompts.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <thread>

namespace vantrel::gui::jobs {
namespace {

namespace fs = std::filesystem;

// The UI thread's event loop, run by the test's own thread.
class FakeEventLoop {
public:
    // The poster tells the asking side through its result whether the work was taken. It captures
    // this, so the loop must not move and must unregister before it dies.
    FakeEventLoop() {
        set_ui_poster([this](std::function<void()> work) {
            std::lock_guard lock(mutex_);
            // Checked under the same lock end() holds, so no item can slip into the queue after
            // end() has emptied it.
            if (!accepting_) return false;
            queue_.push_back(std::move(work));
            changed_.notify_all();
            return true;
        });
    }
    ~FakeEventLoop() {
        // The window's handlers are cleared here as well, because FakeWindow does not do it itself
        // and its handlers point into it.
        set_ui_poster(nullptr);
        set_password_handler(nullptr);
        set_replace_handler(nullptr);
    }

    // Runs the next posted item, waiting for it.
    void run_one() {
        // Waits without a time limit: a worker that does not post leaves the test hanging instead
        // of failing it.
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return !queue_.empty(); });
        std::function<void()> work = std::move(queue_.front());
        queue_.pop_front();
        // The work runs unlocked. It may post again, and the poster takes this same mutex, which
        // is not recursive, so holding it would deadlock.
        lock.unlock();
        work();
    }

    // The loop ends: what waits is dropped unrun, nothing more is taken.
    void end() {
        // Declared before the lock and so destroyed after it: the dropped items are destroyed with
        // the mutex free. Their destruction is what has to wake a worker whose request was still
        // queued.
        std::deque<std::function<void()>> dropped;
        std::lock_guard lock(mutex_);
        accepting_ = false;
        dropped.swap(queue_);
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::function<void()>> queue_;
    bool accepting_ = true;
};

// A window with its two pending prompts and what its dialogs show.
struct FakeWindow {
    PendingPassword password;
    PendingReplace replace;
    // Set to false, this plays a window already closed: the show callbacks then return false and
    // record nothing.
    bool exists = true;
    std::vector<std::string> shown_names;
    std::vector<ReplacePromptTexts> shown_questions;

    // The handlers capture this, so the window must stay where it is until they are cleared.
    void install() {
        set_password_handler([this](PasswordRequest request) {
            show_password_prompt(password, std::move(request), [this](const PasswordRequest& r) {
                if (exists) shown_names.push_back(r.archive_name + (r.was_wrong ? " (wrong)" : ""));
                return exists;
            });
        });
        set_replace_handler([this](ReplaceRequest request) {
            show_replace_prompt(replace, std::move(request), [this](const ReplaceRequest& r) {
                if (exists) shown_questions.push_back(replace_prompt_texts(r, ui_english));
                return exists;
            });
        });
    }
};

const std::vector<fs::path> three = {"a.txt", "b.txt", "c.txt"};

// Takes the button's number as the dialog gives it, without a range check. In the cases below 0
// replaces, 1 skips and 2 keeps both; 7 stands for a number outside these.
ReplaceAnswer answer(int32_t button, bool apply_to_next) {
    return {static_cast<ReplaceChoice>(button), apply_to_next};
}

TEST(JobPrompts, ReplaceQuestionsOverThreeFiles) {
    // One answer per question shown, nullopt being a cancelled dialog. Replaced files appear in
    // neither list of the result: "replace, keep both, skip" leaves a.txt out, puts c.txt in keep
    // and b.txt in both.
    struct Case {
        const char* name;
        std::vector<std::optional<ReplaceAnswer>> answers;
        std::optional<ReplacedFiles> result;
    } cases[] = {
        {"skip for all on the first", {answer(1, true)}, ReplacedFiles{three, {}}},
        {"replace, keep both, skip", {answer(0, false), answer(2, false), answer(1, false)},
         ReplacedFiles{{"c.txt"}, {"b.txt"}}},
        {"keep both for the rest on the second", {answer(1, false), answer(2, true)},
         ReplacedFiles{{"a.txt"}, {"b.txt", "c.txt"}}},
        {"cancel on the second", {answer(1, false), std::nullopt}, std::nullopt},
        {"an unknown button replaces", {answer(7, true)}, ReplacedFiles{}},
    };
    for (const Case& c : cases) {
        FakeEventLoop loop;
        FakeWindow window;
        window.install();
        auto asked = std::async(std::launch::async, [] { return ask_replace_blocking(three, "/dest", true); });
        for (const auto& given : c.answers) {
            // run_one waits for the worker's next question, so each answer meets the question it
            // is meant for.
            loop.run_one();
            answer_replace_prompt(window.replace, given);
        }
        // Waits for the worker to finish before the window and the loop are destroyed. If it asked
        // more questions than the case has answers, this would not return.
        const std::optional<ReplacedFiles> result = asked.get();
        // Shows that "do the same for the next files" ends the asking: skipping on the first of
        // three files must show one question, not three.
        EXPECT_EQ(window.shown_questions.size(), c.answers.size()) << c.name;
        ASSERT_EQ(result.has_value(), c.result.has_value()) << c.name;
        if (result) {
            EXPECT_EQ(result->keep, c.result->keep) << c.name;
            EXPECT_EQ(result->both, c.result->both) << c.name;
        }
    }
}

TEST(JobPrompts, ReplaceDialogTexts) {
    struct Case {
        // The files still to be asked about after this one. With 0 there is no label, with 1 the
        // label is in the singular, and 1234 is written with a thousands comma.
        uint64_t remaining;
        bool archive_removed;
        UiLanguage language;
        std::string question, apply_label;
    } cases[] = {
        {0, true, ui_english, "'a.txt' already exists in /dest.", ""},
        {1, true, ui_english, "'a.txt' already exists in /dest.", "Do the same for the next file"},
        {1234, false, ui_english, "'a.txt' already exists in /dest.", "Do the same for the next 1,234 files"},
        {1234, false, ui_thai, "มี 'a.txt' อยู่ใน /dest แล้ว", "ทำแบบเดียวกันกับอีก 1,234 ไฟล์ถัดไป"},
    };
    for (const Case& c : cases) {
        // The request needs a reply end though nobody waits for an answer here; the other half of
        // the channel is dropped at once.
        ReplaceRequest request{"a.txt", "/dest", c.remaining, c.archive_removed,
                               make_reply_channel<ReplaceAnswer>().first};
        const ReplacePromptTexts texts = replace_prompt_texts(request, c.language);
        EXPECT_EQ(texts.question, c.question);
        EXPECT_EQ(texts.apply_label, c.apply_label);
    }
    // These two differ in archive_removed alone, so the difference in the explanation comes from
    // it.
    ReplaceRequest removed{"a", "/d", 0, true, make_reply_channel<ReplaceAnswer>().first};
    ReplaceRequest kept{"a", "/d", 0, false, make_reply_channel<ReplaceAnswer>().first};
    EXPECT_NE(replace_prompt_texts(removed, ui_english).explanation.find("and the archive's copy is not kept"),
              std::string::npos);
    EXPECT_EQ(replace_prompt_texts(kept, ui_english).explanation.find("not kept"), std::string::npos);

    // Names are shown by the display rule: a line feed or a bidi override cannot disguise them.
    ReplaceRequest odd{"new\nin\u202etxt.exe", "/d\x1b", 0, true, make_reply_channel<ReplaceAnswer>().first};
    // The bidi override U+202E is the UTF-8 bytes E2 80 AE, shown in octal as \342\200\256, and
    // the escape byte 1B is shown as \033. The folder is escaped just like the file name.
    EXPECT_EQ(replace_prompt_texts(odd, ui_english).question,
              "'new\\nin\\342\\200\\256txt.exe' already exists in /d\\033.");
}

TEST(JobPrompts, PasswordAnswersReachTheWorker) {
    FakeEventLoop loop;
    FakeWindow window;
    window.install();
    auto first = std::async(std::launch::async, [] { return ask_password_blocking("a.zip", false); });
    // Delivers the first request before the second worker starts, so it is certain which one is
    // the older.
    loop.run_one();
    auto second = std::async(std::launch::async, [] { return ask_password_blocking("a.zip", true); });
    loop.run_one();
    // The newer prompt answers the older one with none and takes the dialog.
    EXPECT_EQ(first.get(), std::nullopt);
    EXPECT_EQ(window.shown_names, (std::vector<std::string>{"a.zip", "a.zip (wrong)"}));
    // An empty password is an answer, distinct from none, and must reach the worker as such.
    answer_password_prompt(window.password, std::string());
    EXPECT_EQ(second.get(), std::optional<std::string>(""));
    EXPECT_FALSE(window.password.request);
    answer_password_prompt(window.password, std::string("late"));  // nothing pending: dropped
}

// A worker asks once the loop is set up; `then` runs on the UI side after the request is delivered.
std::optional<std::string> delivered_then(bool install_window, bool window_exists,
                                          const std::function<void(FakeWindow&)>& then) {
    FakeEventLoop loop;
    // Held by pointer so that it can be destroyed before the worker's result is read.
    auto window = std::make_unique<FakeWindow>();
    if (install_window) window->install();
    window->exists = window_exists;
    auto asked = std::async(std::launch::async, [] { return ask_password_blocking("a", false); });
    loop.run_one();
    if (then) then(*window);
    // The handler points into the window, so it goes first.
    set_password_handler(nullptr);
    // Destroys the pending prompt, if there still is one. That must wake the worker, or get()
    // below would wait for ever.
    window.reset();
    return asked.get();
}

TEST(JobPrompts, EveryRoadWithoutAnAnswerWakesTheWorkerWithNone) {
    struct Case {
        const char* name;
        std::function<std::optional<std::string>()> road;
    } cases[] = {
        {"no event loop", [] { return ask_password_blocking("a", false); }},
        {"event loop ended",
         [] {
             FakeEventLoop loop;
             loop.end();
             return ask_password_blocking("a", false);
         }},
        {"loop ends with the request still posted",
         [] {
             FakeEventLoop loop;
             auto asked = std::async(std::launch::async, [] { return ask_password_blocking("a", false); });
             // Gives the worker time to post before the loop ends. If it is slower, its post is
             // refused, and the result expected is the same.
             std::this_thread::sleep_for(std::chrono::milliseconds(20));
             loop.end();
             return asked.get();
         }},
        {"no handler", [] { return delivered_then(false, true, nullptr); }},
        {"window gone", [] { return delivered_then(true, false, nullptr); }},
        {"cancelled",
         [] {
             return delivered_then(true, true,
                                   [](FakeWindow& window) { answer_password_prompt(window.password, std::nullopt); });
         }},
        {"pending prompt dropped with its window", [] { return delivered_then(true, true, nullptr); }},
    };
    // A road that answers fails its case; one that does not wake the worker hangs the test.
    for (const Case& c : cases) EXPECT_EQ(c.road(), std::nullopt) << c.name;
}

TEST(JobPrompts, ReplaceQuestionAfterTheLoopEndedIsCancelledAtOnce) {
    FakeEventLoop loop;
    loop.end();
    // Asked on the test's own thread, with nobody left to answer: a wait here would not end.
    EXPECT_EQ(ask_replace_blocking(three, "/dest", false), std::nullopt);
}

}  // namespace
}  // namespace vantrel::gui::jobs
