/*
 * Checks how a job view turns worker events, progress counters and time into the phase, texts and
 * offers a user sees. Most tests build a view with one of the factory functions, feed it through
 * apply_job_event or update_job_progress, then read back view.status and the fields beside it.
 * Events drive the phase, title, message and buttons, while progress updates drive rate, size,
 * activity and the remaining archive size. Order matters in both: an event acts on what earlier
 * ones left behind, and rate estimates depend on samples taken at rising times. The rest check the
 * text formatters directly.
 */
#include "gui/jobs/job_view.h"

#include <gtest/gtest.h>

#include <chrono>

namespace vantrel::gui::jobs {
namespace {

namespace ev = job_event;
using namespace std::chrono_literals;

// Tests pass time in as t0 plus an offset, so windows of seconds are checked exactly and without
// sleeping.
const JobClock::time_point t0{};

// Replays the two events that bring a new job to the extracting phase, which begin_pause and the
// rate tests need. With kept true the archive stays whole during the run, so no remaining archive
// size is shown.
JobView extracting_view(bool kept = false) {
    JobView view = new_job_view(JobKind::ExtractOrRestore, "game.zip");
    apply_job_event(view, ev::Begin{});
    apply_job_event(view, ev::Started{"/dest", kept});
    return view;
}

SpacePlan plan_with(uint64_t available, uint64_t required) {
    SpacePlan plan;
    plan.available = available;
    plan.required = required;
    return plan;
}

// An event that changes neither phase nor title must still drop the offers of the one before it.
// Here the password event leaves the view in NotEnoughSpace with its title, but a retry or reserve
// button left over would act on a stale answer.
TEST(JobView, EveryEventClearsTheLastOnesMessageAndOffers) {
    JobView view = new_job_view(JobKind::ExtractOrRestore, "game.zip");
    apply_job_event(view, ev::NotEnoughSpace{plan_with(5'250'000'000, 3'000'000'000)});
    // The offers must be seen set first, or the later checks that they are gone would pass on a
    // view that never had them.
    ASSERT_TRUE(view.status.can_retry);
    ASSERT_TRUE(view.status.can_lower_reserve);
    apply_job_event(view, ev::PasswordChosen{"secret"});
    EXPECT_EQ(view.phase(), JobPhase::NotEnoughSpace);
    EXPECT_FALSE(view.status.can_retry);
    EXPECT_FALSE(view.status.can_lower_reserve);
    EXPECT_EQ(view.status.reserve_text, "");
    EXPECT_FALSE(view.offered_reserve);
    EXPECT_EQ(view.status.title, "Insufficient disk space");
}

// Restore is offered only where a partly released archive can be put back: after a pause or a
// resumable failure. The same pause with the archive kept offers none, since nothing was taken
// from it. The message also depends on the job: verifying explains itself before an extraction but
// stays empty for a test, where the title already says it.
TEST(JobView, EventsSetPhaseTitleAndRestoreOffer) {
    struct Case {
        const char* name;
        JobEvent event;
        bool is_test;
        bool kept;
        JobPhase phase;
        std::string title;
        std::string message;
        bool can_restore;
    } cases[] = {
        {"verifying", ev::Verifying{}, false, false, JobPhase::Verifying, "Extracting game.zip",
         "Verifying archive before extracting…", false},
        {"verifying a test", ev::Verifying{}, true, false, JobPhase::Verifying, "Testing game.zip", "", false},
        {"paused", ev::Paused{}, false, false, JobPhase::Paused, "Extraction paused",
         "Progress is saved. The extraction can be resumed now or later.", true},
        {"paused, kept", ev::Paused{}, false, true, JobPhase::Paused, "Extraction paused",
         "Progress is saved. The extraction can be resumed now or later.", false},
        {"resumable failure", ev::Failed{"Disk error.", true, false}, false, false, JobPhase::Failed,
         "Extraction failed", "Disk error. Progress is saved; the extraction can be resumed.", true},
        {"failure", ev::Failed{"Disk error.", false, false}, false, false, JobPhase::Failed, "Extraction failed",
         "Disk error.", false},
        {"test failure", ev::Failed{"Bad.", false, false}, true, false, JobPhase::Failed, "Test failed", "Bad.",
         false},
        {"extracted", ev::Extracted{"/dest", std::nullopt, false, false}, false, false, JobPhase::Finished,
         "Extraction complete", "All entries were extracted. The archive was removed.", false},
        {"extracted, kept", ev::Extracted{"/dest", std::nullopt, true, false}, false, false, JobPhase::Finished,
         "Extraction complete", "All entries were extracted. The archive was kept.", false},
        {"selection", ev::Extracted{"/dest", std::nullopt, true, true}, false, false, JobPhase::Finished,
         "Extraction complete", "The selected entries were extracted. The archive was kept.", false},
        {"one entry tested", ev::TestPassed{1}, true, false, JobPhase::Finished, "Test complete",
         "Test passed: 1 entry verified.", false},
        {"entries tested", ev::TestPassed{1234}, true, false, JobPhase::Finished, "Test complete",
         "Test passed: 1,234 entries verified.", false},
    };
    // The loop variable is a non-const reference so that the event can be moved out of its row;
    // nothing reads c.event afterwards.
    for (Case& c : cases) {
        JobView view = c.is_test ? new_test_job_view("game.zip") : new_job_view(JobKind::ExtractOrRestore, "game.zip");
        // Set directly because these cases skip Started, the event that would otherwise carry the
        // flag.
        view.archive_kept = c.kept;
        apply_job_event(view, std::move(c.event));
        EXPECT_EQ(view.phase(), c.phase) << c.name;
        EXPECT_EQ(view.status.title, c.title) << c.name;
        EXPECT_EQ(view.status.message, c.message) << c.name;
        EXPECT_EQ(view.status.can_restore, c.can_restore) << c.name;
        // Retry needs no column of its own: among these cases it follows from the phase, being
        // offered for a failed extraction and never for a test.
        EXPECT_EQ(view.status.can_retry, c.phase == JobPhase::Failed && !c.is_test) << c.name;
    }
}

// A failure names the folder the worker chose for the job (an archive of
// several top entries gets one of its own), not the one the job was given.
TEST(JobView, AFailureTellsTheDestinationTheWorkerChose) {
    for (const bool chosen : {true, false}) {
        JobView view = new_job_view(JobKind::ExtractOrRestore, "damaged.zip");
        set_job_destination(view, "/home/a/Desktop");
        ev::Failed failed{"", false, true};
        // When the worker names no folder the field stays unset, and the view must keep the one
        // given through set_job_destination.
        if (chosen) failed.destination = "/home/a/Desktop/damaged";
        apply_job_event(view, failed);
        EXPECT_EQ(view.destination, std::optional<std::filesystem::path>(chosen ? "/home/a/Desktop/damaged" : "/home/a/Desktop"));
        EXPECT_EQ(view.status.detail_text, chosen ? "Destination: /home/a/Desktop/damaged" : "Destination: /home/a/Desktop");
    }
}

TEST(JobView, RestoreTitlesAndOutcome) {
    JobView view = new_restore_job_view("game.zip");
    EXPECT_EQ(view.status.title, "Restoring game.zip");
    // A paused restore must not offer to restore, unlike a paused extraction whose archive was not
    // kept.
    apply_job_event(view, ev::Paused{});
    EXPECT_FALSE(view.status.can_restore);
    apply_job_event(view, ev::Restored{"/dest", 3, 1, false});
    EXPECT_EQ(view.status.title, "Restore complete");
    EXPECT_EQ(view.status.message,
              "Archive restored. It contains the 3 entries not yet extracted. Extracted files remain in /dest. 1 "
              "replaced file remains in /dest/.vantrel-replaced, since the file extracted at its path is no longer "
              "in the archive.");
}

TEST(JobView, ArchiveNameInTheTitleFollowsTheDisplayRule) {
    // U+202E reverses the display order of what follows and could disguise a file's extension, so
    // it is shown as octal escapes of its UTF-8 bytes E2 80 AE, which are 342 200 256. The newline
    // is escaped too, keeping the title on one line.
    EXPECT_EQ(new_restore_job_view("a\u202egpj.zip\n").status.title, "Restoring a\\342\\200\\256gpj.zip\\n");
}

// The offer is the space left after the job, rounded down to a whole 100 MB: 5.25 GB less 3 GB
// leaves 2.25 GB, offered as 2.2 GB. Rounding up would promise a reserve the disk cannot hold.
// With 99,999,999 bytes left the offer is zero, which still counts as an offer but has no text.
// There is none when the job itself does not fit, or for a test.
TEST(JobView, ReserveOffer) {
    struct Case {
        uint64_t available;
        uint64_t required;
        bool is_test;
        std::optional<uint64_t> offer;
        std::string text;
    } cases[] = {
        {5'250'000'000, 3'000'000'000, false, 2'200'000'000, "2.2 GB"},
        {3'099'999'999, 3'000'000'000, false, 0, ""},
        {2'000'000'000, 3'000'000'000, false, std::nullopt, ""},
        {5'250'000'000, 3'000'000'000, true, std::nullopt, ""},
    };
    for (const Case& c : cases) {
        JobView view = c.is_test ? new_test_job_view("a") : new_job_view(JobKind::ExtractOrRestore, "a");
        apply_job_event(view, ev::NotEnoughSpace{plan_with(c.available, c.required)});
        EXPECT_EQ(view.offered_reserve, c.offer) << c.available;
        EXPECT_EQ(view.status.can_lower_reserve, c.offer.has_value()) << c.available;
        EXPECT_EQ(view.status.reserve_text, c.text) << c.available;
    }
}

// Minutes are rounded up, so 61 seconds reads as 2 minutes and 3599 as 60 minutes; the hour form
// starts at exactly 3600. Singular and plural are chosen for each unit separately.
TEST(JobView, RemainingTimeTexts) {
    struct Case {
        uint64_t seconds;
        const char* text;
    } cases[] = {{0, "less than 5 seconds"}, {4, "less than 5 seconds"}, {5, "5 seconds"},
                 {59, "59 seconds"},         {60, "1 minute"},           {61, "2 minutes"},
                 {3599, "60 minutes"},       {3600, "1 hour 0 minutes"}, {3660, "1 hour 1 minute"},
                 {7200, "2 hours 0 minutes"}};
    for (const Case& c : cases) EXPECT_EQ(remaining_time_text(c.seconds, ui_english), c.text) << c.seconds;
}

// Covers the edges of grouping: no separator below 1000, zeros kept inside a group, and the
// largest 64-bit value.
TEST(JobView, ThousandsSeparators) {
    struct Case {
        uint64_t value;
        const char* text;
    } cases[] = {{0, "0"}, {999, "999"}, {1000, "1,000"}, {1234567, "1,234,567"}, {1000000, "1,000,000"},
                 {18446744073709551615u, "18,446,744,073,709,551,615"}};
    for (const Case& c : cases) EXPECT_EQ(format_thousands(c.value), c.text);
}

TEST(JobView, SamplingKeepsFiveSecondsAndEstimatesFromTheOldest) {
    JobView view = extracting_view();
    JobControl control;
    control.bytes_total = 100'000'000;
    control.bytes_done = 0;
    update_job_progress(view, t0, control);
    EXPECT_FALSE(view.estimate);
    EXPECT_EQ(view.status.rate_text, "");

    control.bytes_done = 500'000;
    update_job_progress(view, t0 + 500ms, control);
    EXPECT_FALSE(view.estimate);  // under a second
    EXPECT_EQ(view.status.rate_text, "");

    control.bytes_done = 5'000'000;
    // The estimate spans the oldest sample to the newest: 5,000,000 bytes in 5 s give 1,000,000
    // bytes per second, and the 95,000,000 left take 95 s, shown rounded up as 2 minutes.
    update_job_progress(view, t0 + 5s, control);
    ASSERT_TRUE(view.estimate);
    EXPECT_EQ(view.samples.size(), 3u);  // one exactly 5 s old stays
    EXPECT_EQ(view.estimate->rate, 1'000'000u);
    EXPECT_EQ(view.estimate->remaining_seconds, 95u);
    EXPECT_EQ(view.status.rate_text, "1.0 MB/s, 2 minutes remaining");
    EXPECT_EQ(view.status.size_text, "5.0 MB of 100.0 MB");
    EXPECT_FLOAT_EQ(view.status.progress, 0.05f);

    // One nanosecond later the sample at t0 is more than five seconds old and is dropped, so the
    // one at 500 ms becomes the oldest.
    update_job_progress(view, t0 + 5s + 1ns, control);
    EXPECT_EQ(view.samples.front().at, t0 + 500ms);
}

TEST(JobView, StallShowsWaitingForDisk) {
    JobView view = extracting_view();
    JobControl control;
    control.bytes_total = 1000;
    control.bytes_done = 10;
    update_job_progress(view, t0, control);
    // A full second without new bytes gives a rate of zero, from which no remaining time can be
    // worked out, so a waiting text takes its place.
    update_job_progress(view, t0 + 1s, control);
    EXPECT_FALSE(view.estimate);
    EXPECT_EQ(view.status.rate_text, "Waiting for disk");
}

// Counting an empty total as one byte keeps the progress fraction defined, as it would otherwise
// be zero divided by zero.
TEST(JobView, TotalOfZeroCountsAsOneByte) {
    JobView view = extracting_view();
    JobControl control;
    update_job_progress(view, t0, control);
    EXPECT_EQ(view.status.size_text, "0 B of 1 B");
    EXPECT_EQ(view.status.progress, 0.0f);
    // The extra parentheses keep the commas inside the braces from splitting the macro argument.
    EXPECT_EQ(view.progress_counts, (std::pair<uint64_t, uint64_t>{0, 1}));
}

TEST(JobView, PreparingShowsReadingOnlyAfterHalfASecondWithATotal) {
    JobView view = new_job_view(JobKind::ExtractOrRestore, "a");
    JobControl control;
    control.reading->total = 100;
    control.reading->count = 37;
    update_job_progress(view, t0, control);
    EXPECT_EQ(view.status.activity_text, "Checking disk space…");
    update_job_progress(view, t0 + 400ms, control);
    EXPECT_EQ(view.status.activity_text, "Checking disk space…");
    // The threshold is inclusive: at 400 ms the disk space text still stands, at exactly 500 ms
    // the percentage replaces it.
    update_job_progress(view, t0 + 500ms, control);
    EXPECT_EQ(view.status.activity_text, "Reading archive… 37%");
    EXPECT_EQ(view.read_percent, 37);
    // Half the checks after 60 % read: half of the rest is filled, as the main window shows it.
    control.reading->count = 60;
    // Three of six checks fill half of the 40 % left after reading, so 60 + 20 gives 80 %.
    control.reading->check_passes = 6;
    control.reading->checked = 3;
    update_job_progress(view, t0 + 550ms, control);
    EXPECT_EQ(view.status.activity_text, "Reading archive… 80%");
    // Once the whole total is read the percentage goes away, even with checks still at three of
    // six.
    control.reading->count = 100;
    update_job_progress(view, t0 + 600ms, control);
    EXPECT_EQ(view.status.activity_text, "Checking disk space…");
    EXPECT_FALSE(view.read_percent);
}

TEST(JobView, ArchiveRemainingOnlyWhileTheArchiveIsReleased) {
    JobControl control;
    control.bytes_total = 10;
    control.archive_left = 2'500'000;
    JobView released = extracting_view();
    update_job_progress(released, t0, control);
    EXPECT_EQ(released.status.archive_remaining_text, "Archive remaining: 2.5 MB");

    JobView kept = extracting_view(true);
    JobView verifying = new_job_view(JobKind::ExtractOrRestore, "a");
    apply_job_event(verifying, ev::Verifying{});
    JobView test = new_test_job_view("a");
    apply_job_event(test, ev::Verifying{});
    // None of these gives up archive data: one keeps the archive, one is still verifying and one
    // only tests. The counter is set for all three, so the view itself must hide it.
    for (JobView* view : {&kept, &verifying, &test}) {
        update_job_progress(*view, t0, control);
        EXPECT_EQ(view->status.archive_remaining_text, "");
        EXPECT_FALSE(view->archive_left);
    }
}

TEST(JobView, PauseOnlyFromExtracting) {
    JobView view = extracting_view();
    EXPECT_TRUE(begin_pause(view));
    EXPECT_EQ(view.phase(), JobPhase::Pausing);
    EXPECT_EQ(view.status.message, "Pausing…");
    // A marker text shows that a refused second pause leaves the message alone instead of writing
    // it again.
    view.status.message = "kept";
    EXPECT_FALSE(begin_pause(view));
    EXPECT_EQ(view.status.message, "kept");
    JobView preparing = new_job_view(JobKind::ExtractOrRestore, "a");
    EXPECT_FALSE(begin_pause(preparing));
    EXPECT_EQ(preparing.phase(), JobPhase::Preparing);
}

// A job can be started again after a failure, so Begin must clear the outcome and planned sizes of
// the last run, yet keep what belongs to the job: the kept flag and the destination, both set by
// Started.
TEST(JobView, BeginResetsTheRunButKeepsTheJob) {
    JobView view = extracting_view(true);
    apply_job_event(view, ev::PlannedSizes{plan_with(10, 5)});
    apply_job_event(view, ev::Failed{"", true, true});
    apply_job_event(view, ev::Begin{});
    EXPECT_EQ(view.phase(), JobPhase::Preparing);
    EXPECT_FALSE(view.cancelled);
    EXPECT_FALSE(view.saved_failure);
    EXPECT_FALSE(view.planned_texts);
    EXPECT_TRUE(view.archive_kept);
    EXPECT_EQ(view.destination, std::filesystem::path("/dest"));
}

}  // namespace
}  // namespace vantrel::gui::jobs
