// The UI-thread side of a window's jobs: the current job's view and request,
// the queue of a batch, the counters shared with the worker, the 100 ms
// progress refresh, and what follows each event (next archive, quit, the
// finished callback). Workers are detached threads that post their events
// through the dispatcher to the runner current on the UI thread.
#pragma once

#include "gui/jobs/job_records.h"
#include "gui/jobs/job_view.h"
#include "gui/jobs/job_worker.h"
#include "gui/qt/tick_lateness_log.h"

#include <QObject>
#include <QTimer>

#include <atomic>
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
    // True when the window may close now; false when a pause must come first.
    bool close_after_pause();
    void on_pause_job();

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
};

}  // namespace vantrel::gui
