/*
 * Carries workers' requests to the window's dialogs and the dialogs' answers back. The handlers
 * installed by the constructor hand each request to Pending together with a function that fills
 * and opens the dialog; the signal slots hide the dialog and answer what is pending. The lambdas
 * share Pending by shared_ptr and watch the window by QPointer, so they hold no pointer to this
 * object. release cuts the request side, while the signal connections last as long as the state
 * object.
 */
#include "gui/qt/task_window_prompts.h"

#include "gui/qt/record_conversion.h"
#include "gui/qt/task_window_state.h"
#include "gui/texts/ui_language.h"

#include <QPointer>

namespace vantrel::gui {

TaskWindowPrompts::TaskWindowPrompts(TaskWindowState& state) {
    QPointer<TaskWindowState> window(&state);
    std::shared_ptr<Pending> pending = pending_;

    jobs::set_password_handler([window, pending](jobs::PasswordRequest request) {
        jobs::show_password_prompt(pending->password, std::move(request), [window](const jobs::PasswordRequest& r) {
            // The window can be gone while the handler is still installed; false says that no
            // dialog was shown.
            if (!window) return false;
            // Hidden first, so a newer request gets a fresh dialog with an empty field.
            window->set_password_prompt_shown(false);
            window->set_password_archive(QString::fromStdString(r.archive_name));
            window->set_password_was_wrong(r.was_wrong);
            window->set_password_prompt_shown(true);
            return true;
        });
    });
    jobs::set_replace_handler([window, pending](jobs::ReplaceRequest request) {
        jobs::show_replace_prompt(pending->replace, std::move(request), [window](const jobs::ReplaceRequest& r) {
            if (!window) return false;
            const jobs::ReplacePromptTexts texts = jobs::replace_prompt_texts(r, current_ui_language());
            window->set_replace_prompt_shown(false);
            window->set_replace_message(QString::fromStdString(texts.question));
            window->set_replace_explanation(QString::fromStdString(texts.explanation));
            window->set_replace_apply_label(QString::fromStdString(texts.apply_label));
            window->set_replace_prompt_shown(true);
            return true;
        });
    });

    QObject::connect(&state, &TaskWindowState::password_entered, &state, [window, pending](const QString& text) {
        // Hidden before answering: if the answer brings up the next request at once, hiding
        // afterwards would close the new dialog.
        window->set_password_prompt_shown(false);
        jobs::answer_password_prompt(pending->password, text.toStdString());
    });
    QObject::connect(&state, &TaskWindowState::password_cancelled, &state, [window, pending] {
        window->set_password_prompt_shown(false);
        jobs::answer_password_prompt(pending->password, std::nullopt);
    });
    QObject::connect(&state, &TaskWindowState::replace_chosen, &state,
                     [window, pending](int code, bool apply_to_next) {
                         window->set_replace_prompt_shown(false);
                         jobs::answer_replace_prompt(pending->replace, replace_answer_of(code, apply_to_next));
                     });
    QObject::connect(&state, &TaskWindowState::replace_cancelled, &state, [window, pending] {
        window->set_replace_prompt_shown(false);
        jobs::answer_replace_prompt(pending->replace, std::nullopt);
    });
}

TaskWindowPrompts::~TaskWindowPrompts() { release(); }

void TaskWindowPrompts::release() {
    // Handlers go first, so a worker woken by the answers below does not find them again with its
    // next request.
    jobs::set_password_handler({});
    jobs::set_replace_handler({});
    jobs::answer_password_prompt(pending_->password, std::nullopt);
    jobs::answer_replace_prompt(pending_->replace, std::nullopt);
}

}  // namespace vantrel::gui
