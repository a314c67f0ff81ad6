// The runner with scripted workers: no engine, each worker posts the events
// its archive's script gives. Batches, restarts, pause and close.
#include "gui/qt/job_runner.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

namespace vantrel::gui {
namespace {

using namespace jobs::job_event;
using jobs::BatchKind;
using jobs::JobPhase;

using Script = std::function<void(const jobs::WorkerStart&, const jobs::JobEventSink&)>;

// A run that succeeds: Started moves the job to Extracting and Extracted ends it as Finished.
void finishes(const jobs::WorkerStart&, const jobs::JobEventSink& sink) {
    sink(Started{"/dest", false});
    sink(Extracted{"/dest", std::nullopt, false, false});
}

// A run that fails before any Started, so the job goes from Preparing straight to Failed.
void fails(const jobs::WorkerStart&, const jobs::JobEventSink& sink) {
    sink(Failed{"The archive is damaged.", true, false});
}

// What every worker ran, and the scripts they run, by archive name.
struct Workers {
    // Guards both containers below, since worker threads use them while the test thread changes
    // scripts and reads starts.
    std::mutex mutex;
    std::map<std::string, Script> scripts;
    std::vector<jobs::WorkerStart> started;

    // The returned body keeps a pointer to this object, so it must outlive every worker that runs
    // the body.
    JobRunner::WorkerBody body() {
        return [this](jobs::WorkerStart start, const jobs::JobEventSink& sink, const jobs::WorkerPrompts&) {
            Script script;
            {
                // The script is copied under the lock but run after it is released; a script that
                // waits would otherwise block set() and names(). A name without a script gets an
                // empty entry and its worker ends without an event, though its start is still
                // recorded.
                std::lock_guard lock(mutex);
                script = scripts[start.archive_name];
                // Recorded before the script runs, so a test that has seen an event of a run also
                // finds its start here. The request is cloned because the script still needs the
                // original.
                started.push_back({start.archive_name, jobs::clone_job_request(start.request), start.control, {}});
            }
            if (script) script(start, sink);
        };
    }
    // Takes effect at the archive's next start; a worker already running keeps the copy it took.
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

// Runs the event loop of the calling thread while it waits, because a plain sleep would keep
// queued events and timers from being handled. The condition is tested before the clock, so one
// that already holds succeeds at once; false means the time ran out.
bool wait_for(const std::function<bool()>& done, int milliseconds = 5000) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > milliseconds) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// A copy of the view's fields at one publication, so that later changes to the view don't alter
// what was recorded. Expected values are written in this order: archive, phase, kind, index,
// count, remaining.
struct Published {
    std::string archive;
    JobPhase phase;
    BatchKind kind;
    uint64_t index;
    uint64_t count;
    uint64_t remaining;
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
        // Counts calls rather than setting a flag, so that a batch reporting its end twice would
        // show.
        runner.set_on_finished([this] { ++finished; });
    }
    // Workers still running use the members below, so they are waited for before those are
    // destroyed. The wait gives up after five seconds.
    ~JobRunnerTest() override { wait_for([] { return JobRunner::workers_running() == 0; }); }

    // The name serves as archive and as the key of the script its worker will run.
    static QueuedJob extraction(const std::string& name) {
        return {jobs::new_job_view(jobs::JobKind::ExtractOrRestore, name), jobs::ExtractJob{.archive = name, .destination = "/dest", .password = std::nullopt, .selected = std::nullopt}};
    }
    // Relies on the order of JobPhase: Paused and the phases after it count as ended, among them
    // Failed, NotEnoughSpace and Finished. Without a view nothing has ended.
    bool ended() const { return runner.view() && runner.view()->phase() >= JobPhase::Paused; }
    bool contains(const Published& expected) const {
        return std::find(published.begin(), published.end(), expected) != published.end();
    }

    // The runner is declared last because its callbacks use the members above; they are then built
    // before it and destroyed after it.
    Workers workers;
    std::vector<Published> published;
    int finished = 0;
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
    // The callback comes once for the whole batch of three, not once for each archive.
    ASSERT_TRUE(wait_for([&] { return finished == 1; }));
    EXPECT_EQ(workers.names(), (std::vector<std::string>{"a.zip", "b.zip", "c.zip"}));
    // The index counts from 1, and remaining stays 0 unless the batch is held up.
    EXPECT_TRUE(contains({"a.zip", JobPhase::Preparing, BatchKind::ArchiveOf, 1, 3, 0}));
    EXPECT_TRUE(contains({"b.zip", JobPhase::Extracting, BatchKind::ArchiveOf, 2, 3, 0}));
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
        sink(PasswordChosen{"secret"});
        fails(start, sink);
    });
    workers.set("c.zip", finishes);
    runner.start_job_queue({extraction("a.zip"), extraction("b.zip"), extraction("c.zip")});
    // The name is checked as well, since a.zip also passes through an ended phase on the way.
    ASSERT_TRUE(wait_for([&] { return ended() && runner.view()->archive_name == "b.zip"; }));
    // b.zip is the second of three, which leaves one archive, c.zip, not started.
    EXPECT_EQ(published.back(), (Published{"b.zip", JobPhase::Failed, BatchKind::NotStarted, 2, 3, 1}));
    EXPECT_FALSE(runner.timer_active());
    EXPECT_EQ(finished, 0);

    workers.set("b.zip", finishes);
    runner.restart_job();
    ASSERT_TRUE(wait_for([&] { return finished == 1; }));
    // Read before the lock below is taken: names() locks the same mutex, which cannot be locked
    // twice by one thread.
    const std::vector<std::string> names = workers.names();
    EXPECT_EQ(names, (std::vector<std::string>{"a.zip", "b.zip", "b.zip", "c.zip"}));
    std::lock_guard lock(workers.mutex);
    // Starts are a, b, b, c, so index 2 is the retry of b.zip. Its request was queued without a
    // password and must now carry the one sent before the failure.
    EXPECT_EQ(std::get<jobs::ExtractJob>(workers.started[2].request).password, "secret");
}

TEST_F(JobRunnerTest, LowerReserveIsKeptForLaterRetries) {
    workers.set("a.zip", [](const jobs::WorkerStart&, const jobs::JobEventSink& sink) {
        // 5.25 GB free less 5 GB required leaves 250 MB, far below the 2 GB to keep free. The
        // lowered reserve of 200 MB would fit into that, but the script reports the shortage on
        // each run so that the job can be restarted again.
        sink(NotEnoughSpace{SpacePlan{.available = 5'250'000'000, .required = 5'000'000'000,
                                      .keep_free = 2'000'000'000}});
    });
    runner.start_job_queue({extraction("a.zip")});
    ASSERT_TRUE(wait_for([&] { return ended(); }));
    EXPECT_EQ(runner.view()->phase(), JobPhase::NotEnoughSpace);
    runner.restart_with_lower_reserve();
    // The number of starts ties the wait to the second run, not to the end of the first.
    ASSERT_TRUE(wait_for([&] { return workers.names().size() == 2 && ended(); }));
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
    // The restore worker starts under the same archive name, so its script replaces the failing
    // one.
    workers.set("a.zip", [](const jobs::WorkerStart&, const jobs::JobEventSink& sink) {
        sink(Restored{"/dest", 0, 0, false});
    });
    runner.start_restore();
    ASSERT_TRUE(wait_for([&] { return workers.names().size() == 2 && ended(); }));
    // Two starts of a.zip and none of b.zip show that the queued archive was given up.
    EXPECT_EQ(workers.names(), (std::vector<std::string>{"a.zip", "a.zip"}));
    {
        std::lock_guard lock(workers.mutex);
        EXPECT_TRUE(std::holds_alternative<jobs::RestoreJob>(workers.started[1].request));
    }
    EXPECT_EQ(published.back().kind, BatchKind::None);
    EXPECT_EQ(finished, 0);  // never after a restore
}

// Finished is reached here just as after an extraction, but the callback must stay silent for a
// test job.
TEST_F(JobRunnerTest, TestJobNeverRunsTheFinishedCallback) {
    workers.set("a.zip", [](const jobs::WorkerStart&, const jobs::JobEventSink& sink) { sink(TestPassed{3}); });
    runner.start_job_queue({{jobs::new_test_job_view("a.zip"), jobs::TestJob{.archive = "a.zip", .password = std::nullopt}}});
    ASSERT_TRUE(wait_for([&] { return ended(); }));
    EXPECT_EQ(runner.view()->phase(), JobPhase::Finished);
    EXPECT_EQ(finished, 0);
}

// A worker that runs until the pause flag rises, then reports the pause.
void runs_until_paused(const jobs::WorkerStart& start, const jobs::JobEventSink& sink) {
    // Started comes first because a pause is only taken up once the job is extracting. The loop
    // below has no time limit, so a test using this script must raise the flag.
    sink(Started{"/dest", false});
    while (start.control->pause.load() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    sink(Paused{});
}

TEST_F(JobRunnerTest, CloseWhileExtractingPausesThenQuits) {
    workers.set("a.zip", runs_until_paused);
    runner.start_job_queue({extraction("a.zip")});
    ASSERT_TRUE(wait_for([&] { return runner.view()->phase() == JobPhase::Extracting; }));

    QEventLoop loop;
    // Exit code 0 can come only from the runner's quit, and the five-second timer gives 1, so the
    // code tells a real quit from a timeout.
    runner.set_quit([&] { loop.exit(0); });
    // Posted into the loop so that closing happens while it runs; an exit asked for before exec()
    // would not end it.
    QTimer::singleShot(0, &loop, [&] {
        EXPECT_FALSE(runner.close_after_pause());
        EXPECT_EQ(runner.view()->phase(), JobPhase::Pausing);
        EXPECT_FALSE(runner.close_after_pause());  // still waiting for the pause
    });
    QTimer::singleShot(5000, &loop, [&] { loop.exit(1); });
    EXPECT_EQ(loop.exec(), 0);  // the quit after Paused
    EXPECT_EQ(runner.view()->phase(), JobPhase::Paused);
    EXPECT_FALSE(runner.timer_active());
    EXPECT_EQ(finished, 0);
}

// Preparing: a close may end at once and a pause request raises nothing.
TEST_F(JobRunnerTest, PreparingJobClosesAtOnceAndIgnoresPause) {
    // Holds the worker before it sends any event, which keeps the job in Preparing while the test
    // acts.
    std::atomic<bool> release{false};
    // Starts at -1 so that a flag never read differs from one read as 0.
    std::atomic<int> pause_seen{-1};
    workers.set("a.zip", [&](const jobs::WorkerStart& start, const jobs::JobEventSink& sink) {
        while (!release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        pause_seen = start.control->pause.load();
        sink(Failed{"", false, true});
    });
    runner.start_job_queue({extraction("a.zip")});
    runner.on_pause_job();
    EXPECT_EQ(runner.view()->phase(), JobPhase::Preparing);
    EXPECT_TRUE(runner.close_after_pause());
    release = true;
    // The failure is sent after pause_seen is stored, so once the job has ended the value is
    // final. Waiting also matters because the script refers to this test's local variables.
    ASSERT_TRUE(wait_for([&] { return ended(); }));
    EXPECT_EQ(pause_seen.load(), 0);
}

}  // namespace
}  // namespace vantrel::gui
