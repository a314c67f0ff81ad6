// The main window's side of the workers' prompts: a password request (a
// listing or a job) or a replace-or-skip question shows the window's dialog
// and stays pending until the dialog answers. Every road without an answer
// (Cancel, closing, a newer prompt, the window gone, the end of the run)
// wakes the worker with none.
#pragma once

#include "gui/jobs/job_prompts.h"

#include <memory>

namespace vantrel::gui {

class MainWindowState;

class MainWindowPrompts {
public:
    // Installs this thread's prompt handlers and the dialogs' callbacks.
    explicit MainWindowPrompts(MainWindowState& state);
    ~MainWindowPrompts();
    MainWindowPrompts(const MainWindowPrompts&) = delete;
    MainWindowPrompts& operator=(const MainWindowPrompts&) = delete;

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
