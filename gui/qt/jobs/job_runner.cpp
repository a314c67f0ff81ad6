/*
 * Runs a window's jobs from the UI thread while detached workers do the work. A start or restart
 * resets the shared control_, applies Begin to the view and launches a worker; its events come
 * back through the dispatcher to handle_job_event, which updates the view and decides what
 * follows: the next queued job, a delayed quit or the finished callback. Between events a timer
 * copies the worker's counters into the view. Closing the window during a job first cancels or
 * pauses it, and a second timer ends the process if a cancelled worker shows no progress.
 */
#include "gui/qt/jobs/job_runner.h"

#include "core/worker_thread.h"
#include "gui/jobs/job_worker.h"
#include "gui/qt/shared/ui_dispatcher.h"

#include <QCoreApplication>
#include <QPointer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <utility>

namespace vantrel::gui {

namespace {

using jobs::JobPhase;

// The QPointer turns null when the runner is destroyed, so a worker event delivered after that is
// dropped.
QPointer<JobRunner>& current_slot() {
    static QPointer<JobRunner> slot;  // read and written on the UI thread only
    return slot;
}

std::atomic<int> running_workers{0};

constexpr std::chrono::milliseconds progress_interval{100};

constexpr std::string_view job_to_do = "start the job";

// Relies on the order of the enum: a phase added between Preparing and Pausing counts as active.
bool is_active(JobPhase phase) { return phase >= JobPhase::Preparing && phase <= JobPhase::Pausing; }

// The worker thread's sink: each event goes to the runner current when it arrives.
void post_job_update(jobs::JobEvent event) {
    // The shared box keeps the closure copyable without copying the event, which is moved out on
    // delivery.
    auto boxed = std::make_shared<jobs::JobEvent>(std::move(event));
    UiDispatcher::instance().post([boxed] {
        if (JobRunner* runner = JobRunner::current()) runner->handle_job_event(std::move(*boxed));
    });
}

}  // namespace

JobRunner::JobRunner(ViewChanged on_view_changed, WorkerBody body, QObject* parent)
    : QObject(parent),
      on_view_changed_(std::move(on_view_changed)),
      body_(std::move(body)),
      tick_log_(progress_interval, TickLatenessLog::file_from_environment()),
      quit_([] {
          // Queued, so the quit runs after the event handler that asked for it has returned.
          QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
      }) {
    UiDispatcher::instance();  // made here, on the UI thread, before any worker posts
    timer_.setInterval(progress_interval);
    connect(&timer_, &QTimer::timeout, this, [this] {
        tick_log_.ticked(TickLatenessLog::Clock::now());
        if (JobRunner* runner = JobRunner::current()) runner->refresh_job_view();
    });
    stop_watch_.setInterval(std::chrono::milliseconds(250));
    connect(&stop_watch_, &QTimer::timeout, this, [this] { watch_stopping_worker(); });
}

void JobRunner::set_stop_grace(std::chrono::milliseconds grace, std::function<void()> kill) {
    stop_grace_ = grace;
    kill_ = std::move(kill);
}

// Any counter the worker moves, or an event it posts, shows it still works.
uint64_t JobRunner::worker_sign_of_life() const {
    return control_->reading->count.load() + control_->bytes_done.load() + control_->bytes_total.load() +
           control_->archive_left.load();
}

// Each tick that finds a changed counter restarts the wait. With a grace of 10 seconds and the
// last sign at 0, ticks before 10 seconds return and the first one at or after it ends the
// process.
void JobRunner::watch_stopping_worker() {
    if (!job_active()) {
        stop_watch_.stop();
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    if (const uint64_t sign = worker_sign_of_life(); sign != last_sign_) {
        last_sign_ = sign;
        last_sign_of_life_ = now;
        return;
    }
    if (now - last_sign_of_life_ < stop_grace_) return;
    stop_watch_.stop();
    std::fprintf(stderr, "vantrel-gui: the job showed no sign of stopping for %lld seconds; ending without it\n",
                 static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(stop_grace_).count()));
    // A kill function, when set, replaces the exit below. _Exit runs no destructors and need not
    // flush stdio, hence the two flushes first.
    if (kill_) return kill_();
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(1);
}

JobRunner::~JobRunner() = default;

void JobRunner::make_current() { current_slot() = this; }

JobRunner* JobRunner::current() { return current_slot().data(); }

int JobRunner::workers_running() { return running_workers.load(); }

bool JobRunner::job_active() const { return view_ && is_active(view_->phase()); }

void JobRunner::clear_view() {
    if (job_active()) return;
    view_.reset();
}

void JobRunner::publish() {
    if (!view_) return;
    jobs::JobView& view = *view_;
    const uint64_t count = queue_count_;
    const uint64_t position = queue_position_;
    if (count < 2) {
        view.batch_kind = jobs::BatchKind::None;
    } else if (is_active(view.phase())) {
        view.batch_kind = jobs::BatchKind::ArchiveOf;
        view.batch_index = position;
        view.batch_count = count;
    } else {
        // With 3 jobs, the second stopping on a failure leaves 3 - 2 = 1, shown as NotStarted. The
        // third leaves 0: AllCompleted if it finished, otherwise ArchiveOf 3.
        const uint64_t remaining = count - position;
        view.batch_count = count;
        view.batch_remaining = remaining;
        if (remaining == 0 && view.phase() == JobPhase::Finished) {
            view.batch_kind = jobs::BatchKind::AllCompleted;
            view.batch_index = count;
        } else {
            view.batch_kind = remaining == 0 ? jobs::BatchKind::ArchiveOf : jobs::BatchKind::NotStarted;
            view.batch_index = position;
        }
    }
    if (on_view_changed_) on_view_changed_(view);
}

void JobRunner::start_worker() {
    // Needs request_ to be set. The worker gets its own clone of the request but shares control_;
    // exchanging plan_slot_ with null means a restart does not hand over the same plan again.
    jobs::WorkerStart start{
        .archive_name = view_ ? view_->archive_name : std::string(),
        .request = jobs::clone_job_request(*request_),
        .control = control_,
        .plan_slot = std::exchange(plan_slot_, nullptr),
    };
    jobs::WorkerPrompts prompts = jobs::blocking_prompts(start.archive_name);
    // Counted before the thread exists, so its own decrement cannot come first; a failed start
    // takes it back below.
    running_workers.fetch_add(1);
    // A second clone, kept, is needed because start is moved into the body, while the
    // out-of-memory event still has to be built from the request.
    const Status started = start_detached_thread(
        job_to_do, [body = body_, start = std::move(start), prompts = std::move(prompts),
                    kept = jobs::clone_job_request(*request_)]() mutable {
            const jobs::JobEventSink sink = post_job_update;
            // A failed allocation the body did not meet ends the job as one it met would.
            try {
                body(std::move(start), sink, prompts);
            } catch (const std::bad_alloc&) {
                try {
                    sink(jobs::failure_without_worker(kept, out_of_memory(job_to_do)));
                } catch (const std::bad_alloc&) {
                    // Nothing is left to say it with.
                }
            }
            running_workers.fetch_sub(1);
        });
    if (!started) {
        running_workers.fetch_sub(1);
        // The job ends as its worker would have ended it on this error.
        handle_job_event(jobs::failure_without_worker(*request_, out_of_memory(job_to_do)));
        return;
    }
    // Reached only with a worker running; on a failed start, handle_job_event has already dealt
    // with the timer.
    timer_.start();
    tick_log_.started(TickLatenessLog::Clock::now());
}

void JobRunner::stop_timer() {
    timer_.stop();
    tick_log_.stopped();
}

// Keeps the highest progress of earlier runs before Begin is applied: with 40 stored and a last
// count of 55 it becomes 55, with a last count of 30 it stays 40.
void JobRunner::restart_current() {
    pause_when_started_ = false;
    // A run that saved nothing starts over at 0 by its own account.
    if (view_ && view_->progress_counts && !view_->stop_restarts)
        view_->earlier_done = std::max(view_->earlier_done.value_or(0), view_->progress_counts->first);
    // Successive workers share control_, so it is reset before the next one receives it.
    jobs::reset_job_control(*control_);
    if (view_) jobs::apply_job_event(*view_, jobs::job_event::Begin{});
    publish();
    start_worker();
}

void JobRunner::start_job(jobs::JobView view, jobs::JobRequest request) {
    view_ = std::move(view);
    request_ = std::move(request);
    restart_current();
}

void JobRunner::start_job_taking_plan(jobs::JobView view, jobs::JobRequest request,
                                      std::shared_ptr<jobs::PlanSlot> plan_slot) {
    // Set first, because start_job launches the worker that takes it.
    plan_slot_ = std::move(plan_slot);
    start_job(std::move(view), std::move(request));
}

// Replaces any jobs still waiting. Positions count from 1: three jobs give position 1 and count 3,
// with two left in queue_.
void JobRunner::start_job_queue(std::vector<QueuedJob> jobs) {
    if (jobs.empty()) return;
    queue_position_ = 1;
    queue_count_ = jobs.size();
    queue_.assign(std::make_move_iterator(jobs.begin() + 1), std::make_move_iterator(jobs.end()));
    start_job(std::move(jobs.front().view), std::move(jobs.front().request));
}

void JobRunner::restart_job() {
    if (job_active() || !request_) return;
    restart_current();
}

void JobRunner::restart_with_lower_reserve() {
    if (!view_ || is_active(view_->phase()) || !view_->offered_reserve) return;
    auto* extract = request_ ? std::get_if<jobs::ExtractJob>(&*request_) : nullptr;
    if (!extract) return;
    // Written into the stored request, so later restarts of this job keep the lower reserve too.
    extract->keep_free = *view_->offered_reserve;
    restart_current();
}

void JobRunner::start_restore() {
    if (job_active() || !request_) return;
    // The archive and name are copied out before start_job overwrites the request and view they
    // come from.
    const std::filesystem::path archive = jobs::job_archive(*request_);
    const std::string name = view_ ? view_->archive_name : std::string();
    queue_.clear();
    queue_position_ = 1;
    queue_count_ = 1;
    start_job(jobs::new_restore_job_view(name), jobs::RestoreJob{archive});
}

void JobRunner::refresh_job_view() {
    if (!view_) return;
    jobs::update_job_progress(*view_, jobs::JobClock::now(), *control_);
    publish();
}

void JobRunner::handle_job_event(jobs::JobEvent event) {
    if (const auto* chosen = std::get_if<jobs::job_event::PasswordChosen>(&event); chosen && request_) {
        // Stored in the request so that a restart carries the chosen password.
        if (!std::holds_alternative<jobs::RestoreJob>(*request_)) jobs::set_job_password(*request_, chosen->password);
    }
    // The counters are read before the event is applied, so the view has the latest progress when
    // its phase changes.
    refresh_job_view();
    if (!view_) return;
    last_sign_of_life_ = std::chrono::steady_clock::now();
    jobs::apply_job_event(*view_, std::move(event));
    // A cancel that met a worker already writing became this pause.
    if (pause_when_started_ && view_->phase() == JobPhase::Extracting) {
        pause_when_started_ = false;
        jobs::begin_pause(*view_);
    }
    publish();
    const JobPhase phase = view_->phase();
    if (is_active(phase)) return;
    stop_watch_.stop();
    // Only a finished job leads to the next; after any other end the queue stays as it is. The
    // early return leaves the refresh timer running for the next job.
    if (phase == JobPhase::Finished && !queue_.empty()) {
        QueuedJob next = std::move(queue_.front());
        queue_.pop_front();
        ++queue_position_;
        start_job(std::move(next.view), std::move(next.request));
        return;
    }
    stop_timer();
    if (quit_when_stopped_) {
        if (quit_) quit_();
        return;
    }
    if (!view_->is_test && !view_->is_restore && phase == JobPhase::Finished && on_finished_) on_finished_();
}

// On false the window has to wait: handle_job_event calls quit_ once the job has stopped.
bool JobRunner::close_after_pause() {
    if (!job_active()) return true;
    quit_when_stopped_ = true;
    if (job_cancellable()) cancel_job();
    else on_pause_job();
    return false;
}

bool JobRunner::job_cancellable() const {
    return view_ && (view_->phase() == JobPhase::Preparing || view_->phase() == JobPhase::Verifying);
}

void JobRunner::cancel_job() {
    if (!job_cancellable()) return;
    // When request_stop refuses, the cancel is remembered and handle_job_event turns it into a
    // pause at Extracting.
    if (!jobs::request_stop(*control_)) pause_when_started_ = true;
    if (on_stop_requested_) on_stop_requested_();
    // Only a closed window ends the process under a worker that stopped answering.
    if (quit_when_stopped_ && !stop_watch_.isActive()) {
        // The grace period is measured from this request, not from the last event before it.
        last_sign_ = worker_sign_of_life();
        last_sign_of_life_ = std::chrono::steady_clock::now();
        stop_watch_.start();
    }
}

void JobRunner::on_pause_job() {
    if (!view_) return;
    const bool began = jobs::begin_pause(*view_);
    publish();
    // The worker is told to pause only if the view accepted the change, so the two stay in step.
    if (began) control_->pause.store(1);
}

std::optional<std::filesystem::path> JobRunner::destination() const {
    if (!view_) return std::nullopt;
    return view_->destination;
}

}  // namespace vantrel::gui
