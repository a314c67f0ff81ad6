#include "gui/qt/main_window/main_window_prompts.h"

#include "gui/qt/main_window/main_window_state.h"
#include "gui/qt/record_conversion.h"
#include "gui/texts/ui_language.h"

#include <QPointer>

namespace vantrel::gui {

MainWindowPrompts::MainWindowPrompts(MainWindowState& state) {
    QPointer<MainWindowState> window(&state);
    std::shared_ptr<Pending> pending = pending_;

    jobs::set_password_handler([window, pending](jobs::PasswordRequest request) {
        jobs::show_password_prompt(pending->password, std::move(request), [window](const jobs::PasswordRequest& r) {
            if (!window) return false;
            // Hidden first, so a newer request gets a fresh dialog with an empty field.
            window->set_password_dialog_visible(false);
            window->set_password_prompt_text(QString::fromStdString(r.archive_name));
            window->set_password_retry_shown(r.was_wrong);
            window->set_password_dialog_visible(true);
            return true;
        });
    });
    jobs::set_replace_handler([window, pending](jobs::ReplaceRequest request) {
        jobs::show_replace_prompt(pending->replace, std::move(request), [window](const jobs::ReplaceRequest& r) {
            if (!window) return false;
            const jobs::ReplacePromptTexts texts = jobs::replace_prompt_texts(r, current_ui_language());
            window->set_replace_dialog_visible(false);
            window->set_replace_question_text(QString::fromStdString(texts.question));
            window->set_replace_explanation_text(QString::fromStdString(texts.explanation));
            window->set_replace_count_text(QString::fromStdString(texts.apply_label));
            window->set_replace_dialog_visible(true);
            return true;
        });
    });

    MainWindowHandlers& handlers = state.handlers();
    handlers.password_submitted = [window, pending](const QString& text) {
        if (window) window->set_password_dialog_visible(false);
        jobs::answer_password_prompt(pending->password, text.toStdString());
    };
    handlers.password_cancelled = [window, pending] {
        if (window) window->set_password_dialog_visible(false);
        jobs::answer_password_prompt(pending->password, std::nullopt);
    };
    handlers.replace_answered = [window, pending](int code, bool apply_to_next) {
        if (window) window->set_replace_dialog_visible(false);
        jobs::answer_replace_prompt(pending->replace, replace_answer_of(code, apply_to_next));
    };
    handlers.replace_dialog_closed = [window, pending] {
        if (window) window->set_replace_dialog_visible(false);
        jobs::answer_replace_prompt(pending->replace, std::nullopt);
    };
}

MainWindowPrompts::~MainWindowPrompts() { release(); }

void MainWindowPrompts::release() {
    jobs::set_password_handler({});
    jobs::set_replace_handler({});
    jobs::answer_password_prompt(pending_->password, std::nullopt);
    jobs::answer_replace_prompt(pending_->replace, std::nullopt);
}

}  // namespace vantrel::gui
