// The runner with scripted workers: no engine, each worker posts the events
// its archive's script gives. Batches, restarts, pause and close.
#include "gui/qt/jobs/job_runner.h"

#include "core/worker_thread.h"
#include "platform/fault.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

namespace vantrel::gui {
namespace {

using namespace jobs::job_event;
using jobs::BatchKind;
using jobs::JobPhase;

using Script = std::function<void(const jobs::WorkerStart&, const jobs::JobEventSink&)>;

// Both events go out back to back on the worker thread, so a job with this script is over at once;
// tests that must look at a job half way use scripts that wait.
void finishes(const jobs::WorkerStart&, const jobs::JobEventSink& sink) {
    sink(Started{"/dest", false});
    sink(Extracted{"/dest", std::nullopt, false, false});
}

// No Started comes first, so the job fails while it is still preparing.
void fails(const jobs::WorkerStart&, const jobs::JobEventSink& sink) {
    sink(Failed{"The archive is damaged.", true, false});
}

// What every worker ran, and the scripts they run, by archive name.
struct Workers {
    // Guards both containers below: the body reads and writes them on worker threads while the
    // tests read and change them on the main thread.
    std::mutex mutex;
    std::map<std::string, Script> scripts;
    // One entry for each start, in order, restarts included; a job that is retried therefore
    // appears twice.
    std::vector<jobs::WorkerStart> started;

    // The returned callable keeps a pointer to this object, so a Workers must outlive every worker
    // thread started with it.
    JobRunner::WorkerBody body() {
        return [this](jobs::WorkerStart start, const jobs::JobEventSink& sink, const jobs::WorkerPrompts&) {
            Script script;
            {
                // The lock covers the lookup and the record, not the script. A script may block
                // until the test acts, and the test calls set() and names() in the meantime, which
                // would hang if the lock were still held.
                std::lock_guard lock(mutex);
                // Copies the script, so a later set() cannot change one that is running. An
                // archive without a script gets an empty entry here, and its worker returns
                // without posting an event.
                script = scripts[start.archive_name];
                // The request is cloned because the script still receives the original start
                // below.
                started.push_back({start.archive_name, jobs::clone_job_request(start.request), start.control, {}});
            }
            if (script) script(start, sink);
        };
    }
    // Takes effect at the next start of a worker for this archive; that is why tests call it
    // before a restart.
    void set(const std::string& name, Script script) {
        std::lock_guard lock(mutex);
        scripts[name] = std::move(script);
    }
    std::vector<std::string> names() {
        std::lock_guard lock(mutex);
        std::vector<std::string> out;
        for (const jobs::WorkerStart& start : started) out.push_back(start.archive_name);
        return out;
    }
};

// Polls `done` while running this thread's Qt events, in slices of at most 10 ms, so that timers
// and queued calls go on during the wait. A condition that already holds returns at once, with no
// event processed. False means the time ran out.
bool wait_for(const std::function<bool()>& done, int milliseconds = 30000) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > milliseconds) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// A snapshot of the view at one publication. The runner goes on changing its view, so phases that
// pass quickly can only be checked from these copies.
struct Published {
    std::string archive;
    JobPhase phase;
    BatchKind kind;
    uint64_t index;
    uint64_t count;
    uint64_t remaining;
    // Compares all six fields, so an expected value must give the batch numbers as well as the
    // phase.
    bool operator==(const Published&) const = default;
};

class JobRunnerTest : public ::testing::Test {
protected:
    JobRunnerTest()
        : runner([this](const jobs::JobView& view) {
              published.push_back({view.archive_name, view.phase(), view.batch_kind, view.batch_index,
                                   view.batch_count, view.batch_remaining});
          },
                 workers.body()) {
        runner.make_current();
        // Counted rather than flagged: a batch of three must end with 1, and the failure, restore
        // and test jobs check for 0.
        runner.set_on_finished([this] { ++finished; });
    }
    // Runs before the members are destroyed, so a worker thread that is still ending finds
    // `workers` and the callbacks' targets alive.
    ~JobRunnerTest() override { wait_for([] { return JobRunner::workers_running() == 0; }); }

    // The name serves as both the title and the archive path, and it is the key under which
    // Workers finds the script. The password starts empty, so one seen in a later request was put
    // there by the runner.
    static QueuedJob extraction(const std::string& name) {
        return {jobs::new_job_view(jobs::JobKind::ExtractOrRestore, name), jobs::ExtractJob{.archive = name, .destination = "/dest", .password = std::nullopt, .selected = std::nullopt}};
    }
    // Relies on the order of JobPhase: Paused, NotEnoughSpace, Failed and Finished must all come
    // at or after Paused, and the running phases before it. It stays true until a restart changes
    // the phase, so tests that restart also wait for the number of started workers.
    bool ended() const { return runner.view() && runner.view()->phase() >= JobPhase::Paused; }
    // For a state that was shown at some time; the last state is checked with published.back().
    bool contains(const Published& expected) const {
        return std::find(published.begin(), published.end(), expected) != published.end();
    }

    Workers workers;
    std::vector<Published> published;
    int finished = 0;
    // Declared last, so it is built after the members its callbacks use and destroyed before them.
    JobRunner runner;
};

TEST_F(JobRunnerTest, EmptyQueueLeavesTheRunnerIdle) {
    runner.start_job_queue({});
    EXPECT_FALSE(runner.view());
    EXPECT_FALSE(runner.timer_active());
    EXPECT_TRUE(published.empty());
    EXPECT_TRUE(workers.names().empty());
}

TEST_F(JobRunnerTest, BatchRunsInOrderAndEndsWithAllCompleted) {
    for (const char* name : {"a.zip", "b.zip", "c.zip"}) workers.set(name, finishes);
    runner.start_job_queue({extraction("a.zip"), extraction("b.zip"), extraction("c.zip")});
    // If the callback ran after each archive, this wait could end after a.zip and the list of
    // names below would be short.
    ASSERT_TRUE(wait_for([&] { return finished == 1; }));
    EXPECT_EQ(workers.names(), (std::vector<std::string>{"a.zip", "b.zip", "c.zip"}));
    // The index counts from 1, and the remaining count is 0 in the views of a batch that is
    // running.
    EXPECT_TRUE(contains({"a.zip", JobPhase::Preparing, BatchKind::ArchiveOf, 1, 3, 0}));
    EXPECT_TRUE(contains({"b.zip", JobPhase::Extracting, BatchKind::ArchiveOf, 2, 3, 0}));
    // The last job keeps its place, 3 of 3, and only the kind changes to tell that the batch is
    // done.
    EXPECT_EQ(published.back(), (Published{"c.zip", JobPhase::Finished, BatchKind::AllCompleted, 3, 3, 0}));
    EXPECT_FALSE(runner.timer_active());
}

TEST_F(JobRunnerTest, SingleJobHasNoBatchLine) {
    workers.set("a.zip", finishes);
    runner.start_job_queue({extraction("a.zip")});
    ASSERT_TRUE(wait_for([&] { return finished == 1; }));
    for (const Published& view : published) EXPECT_EQ(view.kind, BatchKind::None);
}

// A failed job holds the batch; Retry (with the password the worker chose)
// finishes it and the rest follows.
TEST_F(JobRunnerTest, FailureHoldsTheBatchUntilRetry) {
    workers.set("a.zip", finishes);
    workers.set("b.zip", [](const jobs::WorkerStart& start, const jobs::JobEventSink& sink) {
        // Sent before the failure, so the runner can put the password into the request that Retry
        // sends.
        sink(PasswordChosen{"secret"});
        fails(start, sink);
    });
    workers.set("c.zip", finishes);
    runner.start_job_queue({extraction("a.zip"), extraction("b.zip"), extraction("c.zip")});
    ASSERT_TRUE(wait_for([&] { return ended() && runner.view()->archive_name == "b.zip"; }));
    // Stopped at 2 of 3, so 3 - 2 = 1 archive, c.zip, has not started.
    EXPECT_EQ(published.back(), (Published{"b.zip", JobPhase::Failed, BatchKind::NotStarted, 2, 3, 1}));
    EXPECT_FALSE(runner.timer_active());
    EXPECT_EQ(finished, 0);

    workers.set("b.zip", finishes);
    runner.restart_job();
    ASSERT_TRUE(wait_for([&] { return finished == 1; }));
    // Taken before the lock below, because names() locks the same mutex and std::mutex is not
    // recursive.
    const std::vector<std::string> names = workers.names();
    EXPECT_EQ(names, (std::vector<std::string>{"a.zip", "b.zip", "b.zip", "c.zip"}));
    std::lock_guard lock(workers.mutex);
    // Index 2 is the second run of b.zip, after a.zip and the failed b.zip.
    EXPECT_EQ(std::get<jobs::ExtractJob>(workers.started[2].request).password, "secret");
}

// A worker the system cannot start, or one whose allocation fails beyond
// what the job body meets, fails its job with the memory text and holds the
// batch, as any failure does; Retry then runs it.
TEST_F(JobRunnerTest, AWorkerOutOfMemoryFailsItsJobAndHoldsTheBatch) {
    // Both rounds use the same runner, which also shows that it takes a new batch after a finished
    // one. The record and the counter are reset by hand for that reason.
    for (const bool starts : {false, true}) {
        SCOPED_TRACE(starts ? "allocation in the worker" : "no thread");
        published.clear();
        finished = 0;
        workers.set("a.zip", finishes);
        // The exception leaves the script on the worker thread, where the code around the body has
        // to turn it into a failed job.
        workers.set("b.zip", [](const jobs::WorkerStart&, const jobs::JobEventSink&) { throw std::bad_alloc(); });
        workers.set("c.zip", finishes);
        std::optional<platform::ScopedFault> refused;
        // The second start is b.zip's.
        if (!starts) {
            // With a script that would succeed, a failure can come only from the refused thread.
            workers.set("b.zip", finishes);
            refused.emplace(thread_fault_step, EAGAIN, 2);
        }
        runner.start_job_queue({extraction("a.zip"), extraction("b.zip"), extraction("c.zip")});
        ASSERT_TRUE(wait_for([&] { return ended() && runner.view()->archive_name == "b.zip"; }));
        // Lifts the fault before the retry; the optional allows this in the middle of the round.
        refused.reset();
        EXPECT_EQ(published.back(), (Published{"b.zip", JobPhase::Failed, BatchKind::NotStarted, 2, 3, 1}));
        EXPECT_EQ(runner.view()->status.message, "There is not enough memory to start the job.");
        EXPECT_FALSE(runner.timer_active());
        workers.set("b.zip", finishes);
        runner.restart_job();
        ASSERT_TRUE(wait_for([&] { return finished == 1; }));
    }
}

TEST_F(JobRunnerTest, LowerReserveIsKeptForLaterRetries) {
    workers.set("a.zip", [](const jobs::WorkerStart&, const jobs::JobEventSink& sink) {
        // 5.25 GB less 5 GB leaves 0.25 GB: too little for the reserve of 2 GB, but enough for the
        // lower one of 0.2 GB expected below.
        sink(NotEnoughSpace{SpacePlan{.available = 5'250'000'000, .required = 5'000'000'000,
                                      .keep_free = 2'000'000'000}});
    });
    runner.start_job_queue({extraction("a.zip")});
    ASSERT_TRUE(wait_for([&] { return ended(); }));
    EXPECT_EQ(runner.view()->phase(), JobPhase::NotEnoughSpace);
    runner.restart_with_lower_reserve();
    // The script reports the same shortage each time, so ended() alone could still be seeing the
    // previous run; the count of starts tells them apart.
    ASSERT_TRUE(wait_for([&] { return workers.names().size() == 2 && ended(); }));
    // A plain restart, which must not bring the reserve back to 2 GB.
    runner.restart_job();
    ASSERT_TRUE(wait_for([&] { return workers.names().size() == 3 && ended(); }));
    std::lock_guard lock(workers.mutex);
    EXPECT_EQ(std::get<jobs::ExtractJob>(workers.started[1].request).keep_free, 200'000'000u);
    EXPECT_EQ(std::get<jobs::ExtractJob>(workers.started[2].request).keep_free, 200'000'000u);
}

TEST_F(JobRunnerTest, RestoreDropsTheQueue) {
    workers.set("a.zip", fails);
    workers.set("a.zip-restore", nullptr);
    runner.start_job_queue({extraction("a.zip"), extraction("b.zip")});
    ASSERT_TRUE(wait_for([&] { return ended(); }));
    // The restore runs under the same archive name, so its script replaces the failing one.
    workers.set("a.zip", [](const jobs::WorkerStart&, const jobs::JobEventSink& sink) {
        sink(Restored{"/dest", 0, 0, false});
    });
    runner.start_restore();
    ASSERT_TRUE(wait_for([&] { return workers.names().size() == 2 && ended(); }));
    // b.zip was queued but never started; the two runs of a.zip differ only in the kind of
    // request.
    EXPECT_EQ(workers.names(), (std::vector<std::string>{"a.zip", "a.zip"}));
    {
        std::lock_guard lock(workers.mutex);
        EXPECT_TRUE(std::holds_alternative<jobs::RestoreJob>(workers.started[1].request));
    }
    EXPECT_EQ(published.back().kind, BatchKind::None);
    EXPECT_EQ(finished, 0);  // never after a restore
}

TEST_F(JobRunnerTest, TestJobNeverRunsTheFinishedCallback) {
    workers.set("a.zip", [](const jobs::WorkerStart&, const jobs::JobEventSink& sink) { sink(TestPassed{3}); });
    runner.start_job_queue({{jobs::new_test_job_view("a.zip"), jobs::TestJob{.archive = "a.zip", .password = std::nullopt}}});
    ASSERT_TRUE(wait_for([&] { return ended(); }));
    EXPECT_EQ(runner.view()->phase(), JobPhase::Finished);
    EXPECT_EQ(finished, 0);
}

// A worker that runs until the pause flag rises, then reports the pause.
void runs_until_paused(const jobs::WorkerStart& start, const jobs::JobEventSink& sink) {
    // Moves the job to Extracting, the phase the close test waits for before it asks for the
    // pause.
    sink(Started{"/dest", false});
    while (start.control->pause.load() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    sink(Paused{});
}

TEST_F(JobRunnerTest, CloseWhileExtractingPausesThenQuits) {
    workers.set("a.zip", runs_until_paused);
    runner.start_job_queue({extraction("a.zip")});
    ASSERT_TRUE(wait_for([&] { return runner.view()->phase() == JobPhase::Extracting; }));

    QEventLoop loop;
    runner.set_quit([&] { loop.exit(0); });
    // Runs once loop.exec() is under way. QEventLoop::exit() has no effect on a loop that is not
    // running, so a quit that came earlier would be lost.
    QTimer::singleShot(0, &loop, [&] {
        EXPECT_FALSE(runner.close_after_pause());
        EXPECT_EQ(runner.view()->phase(), JobPhase::Pausing);
        EXPECT_FALSE(runner.close_after_pause());  // still waiting for the pause
    });
    // The exit code tells who ended the loop: 0 is the runner's quit, 1 is this time limit.
    QTimer::singleShot(5000, &loop, [&] { loop.exit(1); });
    EXPECT_EQ(loop.exec(), 0);  // the quit after Paused
    EXPECT_EQ(runner.view()->phase(), JobPhase::Paused);
    EXPECT_FALSE(runner.timer_active());
    EXPECT_EQ(finished, 0);

    // Resume remembers how far the bar had come, for the resumed run to compare.
    const std::optional<std::pair<uint64_t, uint64_t>> shown = runner.view()->progress_counts;
    ASSERT_TRUE(shown);
    workers.set("a.zip", finishes);
    runner.restart_job();
    // Read straight after the restart, with no event processed in between, so the value must be
    // set by restart_job() itself. `shown` was copied before it for the comparison.
    EXPECT_EQ(runner.view()->earlier_done, shown->first);
}

// A worker that reaches `phase`, then waits for the stop and ends as the real
// one does: cancelled when nothing was written, else paused.
Script stops_in(JobPhase phase, bool began_writing) {
    return [phase, began_writing](const jobs::WorkerStart& start, const jobs::JobEventSink& sink) {
        // Preparing needs no event, since a job begins in that phase.
        if (phase == JobPhase::Verifying) sink(Verifying{});
        if (began_writing) {
            // Has to come before Started: from here on a stop request becomes a pause, as nothing
            // may be cancelled once writing has begun.
            EXPECT_TRUE(jobs::begin_writing(*start.control));
            sink(Started{"/dest", false});
        }
        while (start.control->pause.load() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        // The pause flag rises for both kinds of stop, and is_stop_requested() tells a cancel from
        // a pause. The last flag of Failed is what the view shows as cancelled.
        if (jobs::is_stop_requested(*start.control)) sink(Failed{"", false, true});
        else sink(Paused{});
    };
}

// Closing before the extraction proper keeps the window until the worker has
// stopped; a pause request there raises nothing.
TEST_F(JobRunnerTest, CloseBeforeWritingWaitsForTheCancel) {
    const struct {
        const char* name;
        JobPhase phase;
        bool began_writing;
        JobPhase end;
    } cases[] = {
        {"preparing", JobPhase::Preparing, false, JobPhase::Failed},
        {"verifying", JobPhase::Verifying, false, JobPhase::Failed},
        // The worker had begun writing when the close came: only a pause stops it.
        {"too late", JobPhase::Preparing, true, JobPhase::Paused},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        workers.set(c.name, stops_in(c.phase, c.began_writing));
        // Each case has its own runner, without a publish callback; the phases are read from its
        // view.
        JobRunner closing(nullptr, workers.body());
        closing.make_current();
        QEventLoop loop;
        closing.set_quit([&] { loop.exit(0); });
        closing.start_job_queue({extraction(c.name)});
        ASSERT_TRUE(wait_for([&] {
            // Once Extracting shows, begin_writing() has surely succeeded, so the close below
            // comes too late to cancel.
            return closing.view()->phase() == (c.began_writing ? JobPhase::Extracting : c.phase);
        }));
        QTimer::singleShot(0, &loop, [&] {
            if (!c.began_writing) {
                closing.on_pause_job();
                EXPECT_EQ(closing.view()->phase(), c.phase);
            }
            EXPECT_FALSE(closing.close_after_pause());
            // Asking again must not let the window go while the worker is still running.
            EXPECT_FALSE(closing.close_after_pause());
        });
        QTimer::singleShot(5000, &loop, [&] { loop.exit(1); });
        EXPECT_EQ(loop.exec(), 0);
        EXPECT_EQ(closing.view()->phase(), c.end);
        EXPECT_EQ(closing.view()->cancelled, c.end == JobPhase::Failed);
        EXPECT_FALSE(closing.timer_active());
        // `loop` and `closing` end with this round, so the worker thread has to be gone first.
        ASSERT_TRUE(wait_for([] { return JobRunner::workers_running() == 0; }));
    }
}

// Cancel ends the job and keeps the window on "cancelled"; a cancel that
// meets a worker already writing pauses it as soon as it starts.
TEST_F(JobRunnerTest, CancelEndsTheJobBeforeAnythingIsWritten) {
    workers.set("a.zip", stops_in(JobPhase::Verifying, false));
    runner.start_job_queue({extraction("a.zip")});
    ASSERT_TRUE(wait_for([&] { return runner.view()->phase() == JobPhase::Verifying; }));
    runner.cancel_job();
    ASSERT_TRUE(wait_for([&] { return ended(); }));
    EXPECT_EQ(runner.view()->phase(), JobPhase::Failed);
    EXPECT_TRUE(runner.view()->cancelled);

    // The worker won the race: its Started turns into the pause the cancel became.
    std::atomic<bool> asked{false};
    // The two flags fix the order of the race: `writing` tells the test that begin_writing() has
    // succeeded, and `asked` holds Started back until the cancel has been made.
    std::atomic<bool> writing{false};
    workers.set("b.zip", [&](const jobs::WorkerStart& start, const jobs::JobEventSink& sink) {
        EXPECT_TRUE(jobs::begin_writing(*start.control));
        writing = true;
        while (!asked.load()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        sink(Started{"/dest", false});
        while (start.control->pause.load() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        sink(Paused{});
    });
    runner.start_job_queue({extraction("b.zip")});
    ASSERT_TRUE(wait_for([&] { return writing.load(); }));
    runner.cancel_job();
    asked = true;
    ASSERT_TRUE(wait_for([&] { return ended(); }));
    EXPECT_EQ(runner.view()->phase(), JobPhase::Paused);
    // Pausing is shown between Started and Paused; a single job has no batch, hence the zeros.
    EXPECT_TRUE(contains({"b.zip", JobPhase::Pausing, BatchKind::None, 0, 0, 0}));
}

// A worker that shows no sign of life after a close is left behind, said so,
// once the grace has passed; one that still moves its counters is waited for.
TEST_F(JobRunnerTest, CloseEndsUnderAWorkerThatNoLongerAnswers) {
    std::atomic<bool> release{false};
    workers.set("a.zip", [&](const jobs::WorkerStart& start, const jobs::JobEventSink& sink) {
        // Moves its counter for a while after the stop, then hangs.
        for (int i = 0; i < 40; ++i) {
            // The count is the sign of life: forty steps of at least 10 ms keep it moving for
            // about 400 ms.
            start.control->reading->count.fetch_add(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        while (!release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        sink(Failed{"", false, true});
    });
    QElapsedTimer clock;
    bool killed = false;
    // The callback stands in for ending the process, so the test can go on and look at the time.
    runner.set_stop_grace(std::chrono::milliseconds(300), [&] { killed = true; });
    runner.start_job_queue({extraction("a.zip")});
    clock.start();
    EXPECT_FALSE(runner.close_after_pause());
    ASSERT_TRUE(wait_for([&] { return killed; }));
    // Without regard to the counter, the grace would end after about 300 ms. The 100 ms are slack,
    // as the worker may have begun counting before the clock started.
    EXPECT_GE(clock.elapsed(), 400 + 300 - 100);  // the moving counter held it off
    // Lets the hanging worker end while `release`, which it reads by reference, still exists.
    release = true;
    ASSERT_TRUE(wait_for([&] { return ended(); }));
}

}  // namespace
}  // namespace vantrel::gui
