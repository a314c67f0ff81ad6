// The UI-thread side of a window's jobs: the current job's view and request,
// the queue of a batch, the counters shared with the worker, the 100 ms
// progress refresh, and what follows each event (next archive, quit, the
// finished callback). Workers are detached threads that post their events
// through the dispatcher to the runner current on the UI thread.
#pragma once

#include "gui/jobs/job_records.h"
#include "gui/jobs/job_view.h"
#include "gui/jobs/job_worker.h"
#include "gui/qt/jobs/tick_lateness_log.h"

#include <QObject>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vantrel::gui {

struct QueuedJob {
    jobs::JobView view;
    jobs::JobRequest request;
};

class JobRunner : public QObject {
    Q_OBJECT

public:
    using ViewChanged = std::function<void(const jobs::JobView&)>;
    // A worker thread's whole body; tests give a scripted one.
    using WorkerBody =
        std::function<void(jobs::WorkerStart, const jobs::JobEventSink&, const jobs::WorkerPrompts&)>;

    explicit JobRunner(ViewChanged on_view_changed, WorkerBody body = jobs::run_worker, QObject* parent = nullptr);
    ~JobRunner() override;

    // The runner the workers' events and the timer reach; one per UI thread.
    void make_current();
    static JobRunner* current();

    void start_job(jobs::JobView view, jobs::JobRequest request);
    // A main-window job that changes the archive: the worker takes the plan
    // out of `plan_slot` and drops it before it starts.
    void start_job_taking_plan(jobs::JobView view, jobs::JobRequest request,
                               std::shared_ptr<jobs::PlanSlot> plan_slot);
    // The first job runs, the others wait; an empty list does nothing.
    void start_job_queue(std::vector<QueuedJob> jobs);
    // Resume, Retry, Check again: the current request again, unless a job runs.
    void restart_job();
    void restart_with_lower_reserve();
    // Converts the current archive back; the queued archives are dropped.
    void start_restore();
    void refresh_job_view();
    void handle_job_event(jobs::JobEvent event);
    // True when the window may close now; false when the job must stop
    // first: a cancel before anything is written, else a pause. The event
    // loop then ends once the worker has reported its end.
    bool close_after_pause();
    void on_pause_job();
    // Cancel while preparing or verifying: the job ends with the archive as it
    // was. When the worker has already begun writing it pauses instead.
    void cancel_job();
    // A job that can still be cancelled (preparing or verifying).
    bool job_cancellable() const;

    // Run when a stop is asked for, so the window answers its open prompts.
    void set_on_stop_requested(std::function<void()> hook) { on_stop_requested_ = std::move(hook); }
    // How long a closed window waits for a worker that shows no sign of life
    // before the process ends without it; `kill` replaces that end in tests.
    void set_stop_grace(std::chrono::milliseconds grace, std::function<void()> kill = {});

    // Ends the event loop after a close that waited for a pause; queued
    // QCoreApplication::quit unless replaced.
    void set_quit(std::function<void()> quit) { quit_ = std::move(quit); }
    // Once a batch ends with a finished extraction.
    void set_on_finished(std::function<void()> finished) { on_finished_ = std::move(finished); }

    const std::optional<jobs::JobView>& view() const { return view_; }
    // A job of this runner is preparing, verifying, extracting or pausing.
    bool job_active() const;
    // Forgets the finished or failed job's view (the request stays, for its password).
    void clear_view();
    const std::optional<jobs::JobRequest>& request() const { return request_; }
    std::optional<std::filesystem::path> destination() const;
    bool timer_active() const { return timer_.isActive(); }
    // Worker threads of this process still running, of any runner.
    static int workers_running();

private:
    void publish();
    void start_worker();
    void stop_timer();
    void restart_current();
    void watch_stopping_worker();
    uint64_t worker_sign_of_life() const;

    ViewChanged on_view_changed_;
    WorkerBody body_;
    std::shared_ptr<jobs::JobControl> control_ = std::make_shared<jobs::JobControl>();
    std::optional<jobs::JobView> view_;
    std::optional<jobs::JobRequest> request_;
    std::shared_ptr<jobs::PlanSlot> plan_slot_;  // for the next worker only
    QTimer timer_;
    TickLatenessLog tick_log_;
    std::deque<QueuedJob> queue_;
    uint64_t queue_position_ = 1;
    uint64_t queue_count_ = 1;
    std::function<void()> on_finished_;
    std::function<void()> quit_;
    bool quit_when_stopped_ = false;
    bool pause_when_started_ = false;  // a cancel that came too late
    std::function<void()> on_stop_requested_;
    QTimer stop_watch_;
    std::chrono::milliseconds stop_grace_{15000};
    std::chrono::steady_clock::time_point last_sign_of_life_;
    uint64_t last_sign_ = 0;
    std::function<void()> kill_;
};

}  // namespace vantrel::gui
