// The windows' background workers (folder and archive listings, plans,
// probes, the own chooser's listings, jobs) started one way: counted, so the
// end of the run can wait for them, bounded, and never ending the program
// when memory runs out. A worker holds a token for its whole life.
#pragma once

#include "core/worker_thread.h"
#include "gui/qt/shared/ui_dispatcher.h"

#include <QPointer>

#include <memory>
#include <string>
#include <utility>

namespace vantrel::gui {

class WorkerToken {
public:
    WorkerToken();
    ~WorkerToken();
    WorkerToken(const WorkerToken&) = delete;
    WorkerToken& operator=(const WorkerToken&) = delete;
};

// Workers holding a token now.
int background_workers_running();

// The text a window shows for an error: the error as one sentence.
std::string window_failure_text(const EngineError& error);

// Runs `work` on a detached thread that holds a token. When the thread cannot
// start, or an allocation in `work` fails, `failed` gets the out-of-memory
// text ("There is not enough memory to {to_do}.") on the UI thread instead:
// at once when the thread did not start, else through `dispatcher` (none:
// dropped). `failed` says nothing once its window is gone.
template <typename Work, typename Failed>
void start_window_worker(UiDispatcher* dispatcher, std::string_view to_do, Work work, Failed failed) {
    Status started = in_memory(to_do, [&] {
        return start_detached_thread(
            to_do, [dispatcher, to_do = std::string(to_do), work = std::move(work), failed,
                    token = std::make_shared<WorkerToken>()]() mutable {
                Status ran = in_memory(to_do, [&] {
                    work();
                    return ok_status();
                });
                if (ran || !dispatcher) return;
                // The report needs memory too; without it the worker ends silent.
                (void)in_memory(to_do, [&] {
                    dispatcher->post([failed, text = window_failure_text(ran.error())]() mutable { failed(text); });
                    return ok_status();
                });
            });
    });
    if (!started) failed(window_failure_text(started.error()));
}

// Runs `work` on a worker, and `done(owner, its result)` on the UI thread
// once it is there, unless the owner is gone by then; a worker that cannot
// run gives `failed(owner, the text)` instead.
template <typename Owner, typename Work, typename Done, typename Failed>
void run_counted_worker(UiDispatcher& dispatcher, Owner* owner, std::string_view to_do, Work work, Done done,
                        Failed failed) {
    QPointer<Owner> self(owner);
    start_window_worker(
        &dispatcher, to_do,
        [self, dispatcher = &dispatcher, work = std::move(work), done = std::move(done)]() mutable {
            dispatcher->post([self, done = std::move(done), result = work()]() mutable {
                if (self) done(*self, std::move(result));
            });
        },
        [self, failed = std::move(failed)](const std::string& text) {
            if (self) failed(*self, text);
        });
}

}  // namespace vantrel::gui
