/*
 * Ties the workers' prompts to the main window in both directions. Requests reach the dialogs as
 * property writes on the window's state, and the dialogs' callbacks come back through the state's
 * handlers into the answers of the shared prompts object. The constructor wires both ways, so the
 * state must exist before it.
 */
#include "gui/qt/main_window/main_window_prompts.h"

#include "gui/qt/main_window/main_window_state.h"

#include <QPointer>

namespace vantrel::gui {

namespace {

PromptDisplay main_window_display(MainWindowState& state) {
    // The display functions outlive this call, so they hold a guarded pointer: once the state is
    // destroyed it reads null, and a show function returns false instead of writing to a dead
    // object.
    QPointer<MainWindowState> window(&state);
    return {
        .show_password = [window](const QString& archive_name, bool was_wrong) {
            if (!window) return false;
            // The setter drops equal values, so a dialog still marked visible would get no signal
            // from a second true. Going false, then true, gives a change each time, with the texts
            // already in place.
            window->set_password_dialog_visible(false);
            window->set_password_prompt_text(archive_name);
            window->set_password_retry_shown(was_wrong);
            window->set_password_dialog_visible(true);
            return true;
        },
        .show_replace = [window](const jobs::ReplacePromptTexts& texts) {
            if (!window) return false;
            window->set_replace_dialog_visible(false);
            window->set_replace_question_text(QString::fromStdString(texts.question));
            window->set_replace_explanation_text(QString::fromStdString(texts.explanation));
            window->set_replace_count_text(QString::fromStdString(texts.apply_label));
            window->set_replace_dialog_visible(true);
            return true;
        },
        .hide_password = [window] {
            if (window) window->set_password_dialog_visible(false);
        },
        .hide_replace = [window] {
            if (window) window->set_replace_dialog_visible(false);
        },
    };
}

}  // namespace

MainWindowPrompts::MainWindowPrompts(MainWindowState& state) : prompts_(main_window_display(state)) {
    const WindowPrompts::Answers answers = prompts_.answers();
    MainWindowHandlers& handlers = state.handlers();
    handlers.password_submitted = [answers](const QString& text) { answers.password(text.toStdString()); };
    // Cancelling answers with no value, which stays distinct from submitting an empty password.
    handlers.password_cancelled = [answers] { answers.password(std::nullopt); };
    handlers.replace_answered = [answers](int code, bool apply_to_next) { answers.replace(code, apply_to_next); };
    handlers.replace_dialog_closed = [answers] { answers.replace_closed(); };
}

}  // namespace vantrel::gui
