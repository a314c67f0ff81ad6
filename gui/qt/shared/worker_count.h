// The windows' background workers (folder and archive listings, plans,
// probes, the own chooser's listings) counted, so the end of the run can wait
// for them, bounded. A worker holds a token for its whole life.
#pragma once

#include "gui/qt/shared/ui_dispatcher.h"

#include <QPointer>

#include <memory>
#include <thread>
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

// Runs `work` on a detached thread that holds a token, and `done(owner, its
// result)` on the UI thread once it is there, unless the owner is gone by then.
template <typename Owner, typename Work, typename Done>
void run_counted_worker(UiDispatcher& dispatcher, Owner* owner, Work work, Done done) {
    QPointer<Owner> self(owner);
    std::thread([self, dispatcher = &dispatcher, work = std::move(work), done = std::move(done),
                 token = std::make_shared<WorkerToken>()]() mutable {
        dispatcher->post([self, done = std::move(done), result = work()]() mutable {
            if (self) done(*self, std::move(result));
        });
    }).detach();
}

}  // namespace vantrel::gui
