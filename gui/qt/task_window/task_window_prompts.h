// The task window's side of the job prompts: its dialogs show a worker's
// password or replace-or-skip request until they answer it.
#pragma once

#include "gui/qt/shared/window_prompts.h"

namespace vantrel::gui {

class TaskWindowState;

class TaskWindowPrompts {
public:
    // Installs this thread's prompt handlers for the window.
    explicit TaskWindowPrompts(TaskWindowState& state);

    // Uninstalls the handlers and answers what is pending with none.
    void release() { prompts_.release(); }
    WindowPrompts::Answers answers() const { return prompts_.answers(); }

private:
    WindowPrompts prompts_;
};

}  // namespace vantrel::gui
