// The main window's side of the workers' questions (its listing workers and
// its jobs): a password or replace-or-skip request shows the window's dialog
// and stays pending until the dialog answers. Closing the replace dialog, an
// unknown answer and every other road without one wake the worker with none.
#pragma once

#include "gui/jobs/job_prompts.h"

#include <memory>

namespace vantrel::gui {

struct MainWindowContext;

class MainWindowPrompts {
public:
    // Installs this thread's prompt handlers and the window's dialog handlers.
    explicit MainWindowPrompts(MainWindowContext& context);
    ~MainWindowPrompts();
    MainWindowPrompts(const MainWindowPrompts&) = delete;
    MainWindowPrompts& operator=(const MainWindowPrompts&) = delete;

    // Uninstalls the prompt handlers and answers what is pending with none.
    void release();

    struct Pending {
        jobs::PendingPassword password;
        jobs::PendingReplace replace;
    };

private:
    std::shared_ptr<Pending> pending_ = std::make_shared<Pending>();
};

}  // namespace vantrel::gui
