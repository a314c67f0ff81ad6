/*
 * Holds the write side of the window's properties. A setter compares the new value with the stored
 * one, stores it if it differs and then emits that property's signal, which makes QML bindings
 * read the getter again. Setters touch one property each and apply no range check or clamping, so
 * keeping related properties consistent, and the order in which they change, is up to the caller.
 */
#include "gui/qt/main_window/main_window_state.h"

namespace vantrel::gui {

namespace {

// Storing comes before notifying, because directly connected receivers run inside notify() and
// read the property back through its getter. The early return also ends loops in two-way bindings:
// a control that writes back the value it was just given causes no second signal. For example,
// with 0 stored, a call with 2 stores 2 and notifies, and another call with 2 returns at once.
// Both parameters deduce the same Value, so the stored and the given type must match exactly.
template <typename Value, typename Notify>
void assign(Value& stored, const Value& value, Notify&& notify) {
    if (stored == value) return;
    stored = value;
    notify();
}

}  // namespace

// Starting values come from the member initialisers in the header, not from setters, so
// construction emits none of the change signals.
MainWindowState::MainWindowState(QObject* parent) : QObject(parent) {}

// Changes the state number only. Texts and flags that belong to the earlier state stay until their
// own setters are called.
void MainWindowState::set_archive_state(int value) { assign(archive_state_, value, [this] { emit archive_state_changed(); }); }

void MainWindowState::set_archive_path_text(const QString& value) { assign(archive_path_text_, value, [this] { emit archive_path_text_changed(); }); }

void MainWindowState::set_archive_location_text(const QString& value) { assign(archive_location_text_, value, [this] { emit archive_location_text_changed(); }); }

void MainWindowState::set_open_error_text(const QString& value) { assign(open_error_text_, value, [this] { emit open_error_text_changed(); }); }
void MainWindowState::set_open_needs_password(bool value) { assign(open_needs_password_, value, [this] { emit open_needs_password_changed(); }); }

void MainWindowState::set_reading_progress_text(const QString& value) { assign(reading_progress_text_, value, [this] { emit reading_progress_text_changed(); }); }
// The comparison of doubles is exact, so the smallest difference notifies. From the initial -1, a
// call with 0.25 emits, and a repeated 0.25 does not.
void MainWindowState::set_reading_fraction(double value) { assign(reading_fraction_, value, [this] { emit reading_fraction_changed(); }); }

void MainWindowState::set_extraction_state(int value) { assign(extraction_state_, value, [this] { emit extraction_state_changed(); }); }

void MainWindowState::set_keep_choice_fixed(bool value) { assign(keep_choice_fixed_, value, [this] { emit keep_choice_fixed_changed(); }); }

void MainWindowState::set_fixed_keep_archive(bool value) { assign(fixed_keep_archive_, value, [this] { emit fixed_keep_archive_changed(); }); }
void MainWindowState::set_restore_refused(bool value) { assign(restore_refused_, value, [this] { emit restore_refused_changed(); }); }

void MainWindowState::set_keep_archive_forced(bool value) { assign(keep_archive_forced_, value, [this] { emit keep_archive_forced_changed(); }); }

void MainWindowState::set_destination_text(const QString& value) { assign(destination_text_, value, [this] { emit destination_text_changed(); }); }

// Written out because the member is a QPointer and the argument a plain pointer, which assign()
// cannot deduce as one type. The state does not own the model. If the model is destroyed first,
// the QPointer turns null by itself without a signal, and a later call with null then compares
// equal and emits nothing; to have the window told, set null while the model still lives.
void MainWindowState::set_entry_rows(QAbstractItemModel* value) {
    if (entry_rows_ == value) return;
    entry_rows_ = value;
    emit entry_rows_changed();
}

void MainWindowState::set_selected_entry_count(int value) { assign(selected_entry_count_, value, [this] { emit selected_entry_count_changed(); }); }

void MainWindowState::set_selection_text(const QString& value) { assign(selection_text_, value, [this] { emit selection_text_changed(); }); }

void MainWindowState::set_archive_summary_text(const QString& value) { assign(archive_summary_text_, value, [this] { emit archive_summary_text_changed(); }); }

void MainWindowState::set_folder_path_text(const QString& value) { assign(folder_path_text_, value, [this] { emit folder_path_text_changed(); }); }

// The path field writes here too, so user typing and controller updates share one stored text.
void MainWindowState::set_folder_path_edit_text(const QString& value) { assign(folder_path_edit_text_, value, [this] { emit folder_path_edit_text_changed(); }); }

void MainWindowState::set_folder_can_go_up(bool value) { assign(folder_can_go_up_, value, [this] { emit folder_can_go_up_changed(); }); }

void MainWindowState::set_folder_focus_row(int value) { assign(folder_focus_row_, value, [this] { emit folder_focus_row_changed(); }); }

void MainWindowState::set_folder_selected_count(int value) { assign(folder_selected_count_, value, [this] { emit folder_selected_count_changed(); }); }

void MainWindowState::set_folder_selected_archive_count(int value) { assign(folder_selected_archive_count_, value, [this] { emit folder_selected_archive_count_changed(); }); }

// Compares identity, not content: setting the same model again emits nothing, and changes of its
// rows reach the views through the model's own signals.
void MainWindowState::set_folder_rows(QAbstractItemModel* value) {
    if (folder_rows_ == value) return;
    folder_rows_ = value;
    emit folder_rows_changed();
}

void MainWindowState::set_place_rows(QAbstractItemModel* value) {
    if (place_rows_ == value) return;
    place_rows_ = value;
    emit place_rows_changed();
}

void MainWindowState::set_no_job_pending(bool value) { assign(no_job_pending_, value, [this] { emit no_job_pending_changed(); }); }

void MainWindowState::set_drop_hint_visible(bool value) { assign(drop_hint_visible_, value, [this] { emit drop_hint_visible_changed(); }); }

void MainWindowState::set_reserve_gb_text(const QString& value) { assign(reserve_gb_text_, value, [this] { emit reserve_gb_text_changed(); }); }

void MainWindowState::set_reserve_text_valid(bool value) { assign(reserve_text_valid_, value, [this] { emit reserve_text_valid_changed(); }); }

void MainWindowState::set_remove_archive_checked(bool value) { assign(remove_archive_checked_, value, [this] { emit remove_archive_checked_changed(); }); }

void MainWindowState::set_verify_first_checked(bool value) { assign(verify_first_checked_, value, [this] { emit verify_first_checked_changed(); }); }

// The text and its error flag notify separately. A receiver that reacts to the text at once sees
// whatever error flag is stored at that moment, so the order of the two calls shows.
void MainWindowState::set_notice_text(const QString& value) { assign(notice_text_, value, [this] { emit notice_text_changed(); }); }

void MainWindowState::set_notice_is_error(bool value) { assign(notice_is_error_, value, [this] { emit notice_is_error_changed(); }); }

void MainWindowState::set_password_prompt_text(const QString& value) { assign(password_prompt_text_, value, [this] { emit password_prompt_text_changed(); }); }

// A repeated true is dropped like any equal value, which is why the prompts code sets false before
// it shows a new request.
void MainWindowState::set_password_dialog_visible(bool value) { assign(password_dialog_visible_, value, [this] { emit password_dialog_visible_changed(); }); }

void MainWindowState::set_password_retry_shown(bool value) { assign(password_retry_shown_, value, [this] { emit password_retry_shown_changed(); }); }

void MainWindowState::set_replace_question_text(const QString& value) { assign(replace_question_text_, value, [this] { emit replace_question_text_changed(); }); }

void MainWindowState::set_replace_explanation_text(const QString& value) { assign(replace_explanation_text_, value, [this] { emit replace_explanation_text_changed(); }); }

void MainWindowState::set_replace_count_text(const QString& value) { assign(replace_count_text_, value, [this] { emit replace_count_text_changed(); }); }

void MainWindowState::set_replace_dialog_visible(bool value) { assign(replace_dialog_visible_, value, [this] { emit replace_dialog_visible_changed(); }); }

void MainWindowState::set_context_menu_option_shown(bool value) { assign(context_menu_option_shown_, value, [this] { emit context_menu_option_shown_changed(); }); }

void MainWindowState::set_context_menu_option_text(const QString& value) { assign(context_menu_option_text_, value, [this] { emit context_menu_option_text_changed(); }); }

void MainWindowState::set_context_menu_checked(bool value) { assign(context_menu_checked_, value, [this] { emit context_menu_checked_changed(); }); }

void MainWindowState::set_rar_supported(bool value) { assign(rar_supported_, value, [this] { emit rar_supported_changed(); }); }
void MainWindowState::set_updates_shown(bool value) { assign(updates_shown_, value, [this] { emit updates_shown_changed(); }); }
void MainWindowState::set_archive_free_after_job(bool value) {
    assign(archive_free_after_job_, value, [this] { emit archive_free_after_job_changed(); });
}
void MainWindowState::set_archive_gone(bool value) { assign(archive_gone_, value, [this] { emit archive_gone_changed(); }); }
void MainWindowState::set_output_folder_text(const QString& value) { assign(output_folder_text_, value, [this] { emit output_folder_text_changed(); }); }

// The record is replaced as a whole with one signal, however many of its fields changed, so
// readers do not see a half-updated status.
void MainWindowState::set_status(const JobStatusView& value) { assign(status_, value, [this] { emit status_changed(); }); }

void MainWindowState::set_space_plan(const SpacePlanView& value) { assign(space_plan_, value, [this] { emit space_plan_changed(); }); }

}  // namespace vantrel::gui
