// The main window's side of the workers' prompts (a listing's or a job's
// password, a job's replace-or-skip question): its dialogs show a request
// until they answer it; the end of the run answers what is pending with none.
#pragma once

#include "gui/qt/shared/window_prompts.h"

namespace vantrel::gui {

class MainWindowState;

class MainWindowPrompts {
public:
    // Installs this thread's prompt handlers and the dialogs' callbacks.
    explicit MainWindowPrompts(MainWindowState& state);

    // Uninstalls the handlers and answers what is pending with none.
    void release() { prompts_.release(); }
    WindowPrompts::Answers answers() const { return prompts_.answers(); }

private:
    WindowPrompts prompts_;
};

}  // namespace vantrel::gui
