/*
 * Checks the small helpers around a job's records: copying a request, the sinks through which
 * workers report bytes to JobControl, the reset before a new run, the existing-files setting, and
 * turning error texts into sentences. The tests need no window or event loop.
 */
#include "gui/jobs/as_sentence.h"
#include "gui/jobs/job_records.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace vantrel::gui::jobs {
namespace {

TEST(JobRecords, CloneIsIndependentOfTheOriginal) {
    JobRequest original = ExtractJob{"a.zip", "/dest", "first", std::vector<std::string>{"x"}, 5, true, false, false,
                                     ExistingFiles::Skip};
    const JobRequest clone = clone_job_request(original);
    // Changed after cloning, so a clone that shared the password or the selected list with the
    // original would show the new values.
    set_job_password(original, "second");
    std::get<ExtractJob>(original).selected->push_back("y");
    const auto& copied = std::get<ExtractJob>(clone);
    EXPECT_EQ(copied.password, "first");
    EXPECT_EQ(copied.selected, (std::vector<std::string>{"x"}));
    EXPECT_EQ(std::get<ExtractJob>(original).password, "second");
}

TEST(JobRecords, SinksStoreOrAdd) {
    auto control = std::make_shared<JobControl>();
    // The starting 7 tells storing from adding: the store sink ends at 25, its last value, and the
    // add sink then goes on from there to 25 + 10 + 25 = 60.
    control->bytes_done = 7;
    auto store = store_bytes_done_sink(*control);
    store(10, 100);
    store(25, 100);
    EXPECT_EQ(control->bytes_done.load(), 25u);
    auto add = add_bytes_done_sink(control);
    add(10);
    add(25);
    EXPECT_EQ(control->bytes_done.load(), 60u);
    set_archive_left_sink(control)(123);
    EXPECT_EQ(control->archive_left.load(), 123u);
}

TEST(JobRecords, TestedBytesAddUpFromManyThreads) {
    JobControl control;
    auto add = add_bytes_tested_sink(control);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 10000; ++i) add(3);
        });
    for (auto& thread : threads) thread.join();
    // A lost update between threads would leave less than 8 * 10000 * 3 = 240000.
    EXPECT_EQ(control.bytes_done.load(), 8u * 10000 * 3);
}

TEST(JobRecords, StartResetsWhatThePreviousWorkerLeft) {
    JobControl control;
    control.reading->count = 4;
    control.reading->total = 9;
    control.bytes_done = 1;
    control.bytes_total = 2;
    control.archive_left = 3;
    control.pause = 1;
    // The reading counters are held by pointer. The reset must zero that same object, since a new
    // one would cut off whoever still holds the old pointer.
    const auto reading = control.reading;
    reset_job_control(control);
    EXPECT_EQ(control.reading, reading);
    EXPECT_EQ(control.reading->count.load() + control.reading->total.load(), 0u);
    EXPECT_EQ(control.bytes_done.load() + control.bytes_total.load() + control.archive_left.load(), 0u);
    EXPECT_FALSE(is_pause_set(control));
}

TEST(JobRecords, ExistingFilesFromTheSetting) {
    EXPECT_EQ(existing_files_from_setting("ask"), ExistingFiles::Ask);
    EXPECT_EQ(existing_files_from_setting("replace"), ExistingFiles::Replace);
    EXPECT_EQ(existing_files_from_setting("skip"), ExistingFiles::Skip);
    // The match is case-sensitive, and an unknown word gives none, leaving the fallback to the
    // caller.
    EXPECT_EQ(existing_files_from_setting("Skip"), std::nullopt);
}

TEST(AsSentence, FailureTextsBecomeOneSentence) {
    // A full stop is added after a letter, a digit or a closing parenthesis, but not after a
    // question mark, an ellipsis or a closing quote. Trailing blanks go first, the no-break space
    // U+00A0 and the wide space U+3000 among them. The first letter is raised by Unicode rules, so
    // one letter can become two: "ßx" gives "SSx.". A text of nothing but blanks stays empty and
    // gets no lone full stop.
    struct Case {
        const char* text;
        const char* sentence;
    } cases[] = {
        {"reading a.zip: not found", "Reading a.zip: not found."},
        {"ends in a digit 7", "Ends in a digit 7."},
        {"ends in (parens)", "Ends in (parens)."},
        {"already a sentence.  \n", "Already a sentence."},
        {"asks?", "Asks?"},
        {"file café", "File café."},
        {"ßx", "SSx."},
        {"écrit", "Écrit."},
        {"quoted \"x\"", "Quoted \"x\""},
        {"it's 'x'", "It's 'x'"},
        {"trailing no-break space\u00a0\u3000", "Trailing no-break space."},
        {"waiting…", "Waiting…"},
        {"", ""},
        {"   ", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(as_sentence(c.text), c.sentence) << c.text;
}

}  // namespace
}  // namespace vantrel::gui::jobs
