// The task window's side of the job prompts: a worker's password or
// replace-or-skip request shows the window's dialog and stays pending until
// the dialog answers. Every road without an answer wakes the worker with none.
#pragma once

#include "gui/jobs/job_prompts.h"

#include <memory>

namespace vantrel::gui {

class TaskWindowState;

class TaskWindowPrompts {
public:
    // Installs this thread's prompt handlers for the window.
    explicit TaskWindowPrompts(TaskWindowState& state);
    ~TaskWindowPrompts();
    TaskWindowPrompts(const TaskWindowPrompts&) = delete;
    TaskWindowPrompts& operator=(const TaskWindowPrompts&) = delete;

    // Uninstalls the handlers and answers what is pending with none.
    void release();

    struct Pending {
        jobs::PendingPassword password;
        jobs::PendingReplace replace;
    };

private:
    std::shared_ptr<Pending> pending_ = std::make_shared<Pending>();
};

}  // namespace vantrel::gui
