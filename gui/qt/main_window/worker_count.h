// The main window's background workers (folder and archive listings, plans,
// probes) counted, so the end of the run can wait for them, bounded. A worker
// holds a token for its whole life.
#pragma once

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

}  // namespace vantrel::gui
