/*
 * Property writes for the task window land here and become change signals for its QML bindings.
 * Each setter here passes its field, the new value and a lambda that emits the matching signal to
 * assign_if_changed. The three password setters share password_changed and the four replace
 * setters share replace_changed, so a binding on one field is also re-evaluated when a sibling
 * changes. Linking this code also registers the accessibility setup for program start.
 */
#include "gui/qt/task_window/task_window_state.h"

#include "gui/qt/accessibility/own_accessibility.h"

#include <QCoreApplication>

namespace vantrel::gui {

namespace {

// Here because this file is always linked where the dialogs' QML is.
void install_accessibility_at_start() { install_own_accessibility(); }
// The macro registers through a static object, so the function runs when the QCoreApplication is
// constructed, without a call from main.
Q_COREAPP_STARTUP_FUNCTION(install_accessibility_at_start)

}  // namespace

TaskWindowState::TaskWindowState(QObject* parent) : QObject(parent) {}

void TaskWindowState::set_status(const JobStatusView& status) {
    assign_if_changed(status_, status, [this] { emit status_changed(); });
}

void TaskWindowState::set_space_plan(const SpacePlanView& space) {
    assign_if_changed(space_plan_, space, [this] { emit space_plan_changed(); });
}

void TaskWindowState::set_password_prompt_shown(bool shown) {
    assign_if_changed(password_prompt_shown_, shown, [this] { emit password_changed(); });
}

void TaskWindowState::set_password_archive(const QString& name) {
    assign_if_changed(password_archive_, name, [this] { emit password_changed(); });
}

void TaskWindowState::set_password_was_wrong(bool wrong) {
    assign_if_changed(password_was_wrong_, wrong, [this] { emit password_changed(); });
}

void TaskWindowState::set_replace_prompt_shown(bool shown) {
    assign_if_changed(replace_prompt_shown_, shown, [this] { emit replace_changed(); });
}

void TaskWindowState::set_replace_message(const QString& text) {
    assign_if_changed(replace_message_, text, [this] { emit replace_changed(); });
}

void TaskWindowState::set_replace_explanation(const QString& text) {
    assign_if_changed(replace_explanation_, text, [this] { emit replace_changed(); });
}

void TaskWindowState::set_replace_apply_label(const QString& text) {
    assign_if_changed(replace_apply_label_, text, [this] { emit replace_changed(); });
}

void TaskWindowState::set_open_folder_note(const QString& text) {
    assign_if_changed(open_folder_note_, text, [this] { emit open_folder_note_changed(); });
}

// Calling an empty std::function throws std::bad_function_call, so the handler is tested first.
bool TaskWindowState::close_after_pause() { return close_handler_ ? close_handler_() : true; }

}  // namespace vantrel::gui
