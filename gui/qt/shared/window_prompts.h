// A window's side of the workers' prompts: a password or replace-or-skip
// request shows the window's dialog and stays pending until the dialog
// answers. Every road without an answer (Cancel, closing, a newer prompt,
// the window gone, release) wakes the worker with none. The main and the
// task window differ only in how they show and hide their dialogs.
#pragma once

#include "gui/jobs/job_prompts.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vantrel::gui {

// Each show returns false when the window is gone (the request is then
// answered none). A show hides the dialog first, so a newer request gets a
// fresh dialog with an empty field.
struct PromptDisplay {
    std::function<bool(const QString& archive_name, bool was_wrong)> show_password;
    std::function<bool(const jobs::ReplacePromptTexts& texts)> show_replace;
    std::function<void()> hide_password;
    std::function<void()> hide_replace;
};

class WindowPrompts {
    struct Shared;

public:
    // Installs this thread's prompt handlers.
    explicit WindowPrompts(PromptDisplay display);
    ~WindowPrompts();
    WindowPrompts(const WindowPrompts&) = delete;
    WindowPrompts& operator=(const WindowPrompts&) = delete;

    // Uninstalls the handlers and answers what is pending with none.
    void release();

    // The dialogs' answers; each hides its dialog first. A copy stays usable
    // after the prompts are released (it then answers nothing).
    class Answers {
    public:
        void password(std::optional<std::string> password) const;
        // A button's code; one that is no button is no answer, never Replace.
        void replace(int code, bool apply_to_next) const;
        void replace_closed() const;
        // A stop leaves no question waiting: each is answered with none.
        void dismiss_all() const;

    private:
        friend class WindowPrompts;
        explicit Answers(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
        std::shared_ptr<Shared> shared_;
    };
    Answers answers() const { return Answers(shared_); }

private:
    std::shared_ptr<Shared> shared_;
};

}  // namespace vantrel::gui
