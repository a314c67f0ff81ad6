/*
 * Joins the jobs' prompt handlers to a window's dialogs through one shared state: the display
 * functions and a pending slot for each kind of request. A handler passes the request on with a
 * callback that shows the dialog; an Answers copy hides the dialog and settles the slot.
 */
#include "gui/qt/shared/window_prompts.h"

#include "gui/qt/shared/record_conversion.h"
#include "gui/qt/shared/shown_qtext.h"
#include "gui/texts/ui_language.h"

namespace vantrel::gui {

struct WindowPrompts::Shared {
    PromptDisplay display;
    jobs::PendingPassword password;
    jobs::PendingReplace replace;
};

WindowPrompts::WindowPrompts(PromptDisplay display) : shared_(std::make_shared<Shared>()) {
    shared_->display = std::move(display);
    // The handlers and the Answers copies hold the state and not `this`, so it outlives the
    // WindowPrompts object while one of them is left.
    std::shared_ptr<Shared> shared = shared_;
    jobs::set_password_handler([shared](jobs::PasswordRequest request) {
        jobs::show_password_prompt(shared->password, std::move(request), [&shared](const jobs::PasswordRequest& r) {
            return shared->display.show_password &&
                   shared->display.show_password(shown_qtext(r.archive_name), r.was_wrong);
        });
    });
    jobs::set_replace_handler([shared](jobs::ReplaceRequest request) {
        jobs::show_replace_prompt(shared->replace, std::move(request), [&shared](const jobs::ReplaceRequest& r) {
            return shared->display.show_replace &&
                   shared->display.show_replace(jobs::replace_prompt_texts(r, current_ui_language()));
        });
    });
}

WindowPrompts::~WindowPrompts() { release(); }

// The handlers go first, so no new request comes in through them once the slots are settled. The
// destructor runs this again after a release by hand.
void WindowPrompts::release() {
    jobs::set_password_handler({});
    jobs::set_replace_handler({});
    jobs::answer_password_prompt(shared_->password, std::nullopt);
    jobs::answer_replace_prompt(shared_->replace, std::nullopt);
}

void WindowPrompts::Answers::password(std::optional<std::string> password) const {
    // Hidden before the answer wakes the worker, so a next prompt's dialog is not the one hidden.
    if (shared_->display.hide_password) shared_->display.hide_password();
    jobs::answer_password_prompt(shared_->password, std::move(password));
}

void WindowPrompts::Answers::replace(int code, bool apply_to_next) const {
    if (shared_->display.hide_replace) shared_->display.hide_replace();
    jobs::answer_replace_prompt(shared_->replace, replace_answer_of(code, apply_to_next));
}

void WindowPrompts::Answers::replace_closed() const {
    if (shared_->display.hide_replace) shared_->display.hide_replace();
    jobs::answer_replace_prompt(shared_->replace, std::nullopt);
}

void WindowPrompts::Answers::dismiss_all() const {
    password(std::nullopt);
    replace_closed();
}

}  // namespace vantrel::gui
