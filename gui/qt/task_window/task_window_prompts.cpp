/*
 * Connects the job prompts to the task window in both directions. A request sets the texts in the
 * state and raises the matching shown flag; the state's signals carry the user's answer back
 * through a copy of the prompts' answers. The state is held weakly, so a request that comes after
 * it is gone shows nothing and returns false.
 */
#include "gui/qt/task_window/task_window_prompts.h"

#include "gui/qt/task_window/task_window_state.h"

#include <QPointer>

namespace vantrel::gui {

namespace {

PromptDisplay task_window_display(TaskWindowState& state) {
    QPointer<TaskWindowState> window(&state);
    return {
        .show_password = [window](const QString& archive_name, bool was_wrong) {
            if (!window) return false;
            // Lowered first, so the flag goes from false to true for each request, even when the
            // last prompt is still up.
            window->set_password_prompt_shown(false);
            window->set_password_archive(archive_name);
            window->set_password_was_wrong(was_wrong);
            window->set_password_prompt_shown(true);
            return true;
        },
        .show_replace = [window](const jobs::ReplacePromptTexts& texts) {
            if (!window) return false;
            window->set_replace_prompt_shown(false);
            window->set_replace_message(QString::fromStdString(texts.question));
            window->set_replace_explanation(QString::fromStdString(texts.explanation));
            window->set_replace_apply_label(QString::fromStdString(texts.apply_label));
            window->set_replace_prompt_shown(true);
            return true;
        },
        .hide_password = [window] {
            if (window) window->set_password_prompt_shown(false);
        },
        .hide_replace = [window] {
            if (window) window->set_replace_prompt_shown(false);
        },
    };
}

}  // namespace

TaskWindowPrompts::TaskWindowPrompts(TaskWindowState& state) : prompts_(task_window_display(state)) {
    const WindowPrompts::Answers answers = prompts_.answers();
    QObject::connect(&state, &TaskWindowState::password_entered, &state,
                     [answers](const QString& text) { answers.password(text.toStdString()); });
    // A cancel sends none, which is not the same as an empty entry: that sends an empty string.
    QObject::connect(&state, &TaskWindowState::password_cancelled, &state, [answers] { answers.password(std::nullopt); });
    QObject::connect(&state, &TaskWindowState::replace_chosen, &state,
                     [answers](int code, bool apply_to_next) { answers.replace(code, apply_to_next); });
    QObject::connect(&state, &TaskWindowState::replace_cancelled, &state, [answers] { answers.replace_closed(); });
}

}  // namespace vantrel::gui
