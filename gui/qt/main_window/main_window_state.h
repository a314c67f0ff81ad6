// The main window's whole interface to its controller: the properties the
// controller writes and the window reads (a few are written back by the
// window's controls), and one handler per callback the window raises. Setters
// compare first, so an equal value (a record compared field by field)
// notifies nothing. A callback without a handler does nothing;
// entry_tree_key_pressed then answers 0. Installing a handler replaces the
// one before it.
#pragma once

#include "gui/qt/shared/shared_records.h"

#include <QAbstractItemModel>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace vantrel::gui {

// One slot per callback the window can raise, named like the invokable method of MainWindowState
// that calls it. The functions are called in place, not copied first, so a handler must not assign
// over its own slot while it is running: that would destroy the function being executed.
struct MainWindowHandlers {
    std::function<void()> about_requested;
    std::function<void()> check_for_updates_requested;
    std::function<void()> settings_requested;
    std::function<void()> quit_requested;
    std::function<void()> open_archive_requested;
    // Gets the index as the window passed it. No bounds check happens on the way, so the handler
    // has to reject an index its rows no longer have.
    std::function<void(int)> place_chosen;
    std::function<void(const QString&)> path_entered;
    std::function<void()> folder_up_requested;
    // The row comes first, then the kind of event. Both are plain numbers forwarded unread, so the
    // window's QML and the handler must agree on the kinds.
    std::function<void(int, int)> folder_row_pointer_event;
    std::function<void(int)> folder_row_activated;
    std::function<void(bool)> add_selected_requested;
    std::function<void()> extract_selected_archives_requested;
    std::function<void()> test_selected_archives_requested;
    std::function<void()> open_selected_archive_requested;
    std::function<void()> context_menu_option_toggled;
    // The prompts object fills the two password slots and the two replace slots below when it is
    // constructed; assigning them elsewhere afterwards would cut the dialogs off from the waiting
    // requests.
    std::function<void(const QString&)> password_submitted;
    std::function<void()> password_cancelled;
    // The choice code first, then whether it also applies to the next questions. The code is
    // handed on as a plain number.
    std::function<void(int, bool)> replace_answered;
    // Separate from replace_answered, because closing the dialog carries no choice; the prompts
    // pass it on as a call of its own.
    std::function<void()> replace_dialog_closed;
    std::function<void(int, int)> entry_row_pointer_event;
    // Returns a number to the window, so unlike most slots it has a result that the caller uses.
    std::function<int(int, bool)> entry_tree_key_pressed;
    std::function<void(int, int)> entry_row_expand_requested;
    std::function<void()> reopen_requested;
    std::function<void()> add_files_requested;
    std::function<void()> extract_all_requested;
    std::function<void()> extract_selected_requested;
    std::function<void()> test_archive_requested;
    std::function<void()> restore_archive_requested;
    std::function<void()> choose_destination_requested;
    // Receives the text as typed. Whether it is a usable number is for the handler to decide and
    // to report through reserve_text_valid.
    std::function<void(const QString&)> reserved_space_edited;
    std::function<void()> remove_archive_toggled;
    std::function<void()> verify_first_toggled;
    std::function<void()> pause_requested;
    std::function<void()> restart_job_requested;
    std::function<void()> open_output_folder_requested;
    // The window's own close request (title bar, window manager): true lets it close.
    std::function<bool()> close_requested;
};

// Sits between QML and the controller. Data goes out through the properties: a setter stores and
// signals, and a binding reads the getter again. User actions come in through the invokable
// methods, which forward to the installed handlers. Nothing here locks, so calls belong on the
// object's own thread. A new property needs its Q_PROPERTY line, getter, setter, signal and member
// together; a new callback needs a handler slot and an invokable method of the same name.
class MainWindowState : public QObject {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(int archive_state READ archive_state WRITE set_archive_state NOTIFY archive_state_changed)
    Q_PROPERTY(QString archive_path_text READ archive_path_text WRITE set_archive_path_text NOTIFY archive_path_text_changed)
    Q_PROPERTY(QString archive_location_text READ archive_location_text WRITE set_archive_location_text NOTIFY archive_location_text_changed)
    Q_PROPERTY(QString open_error_text READ open_error_text WRITE set_open_error_text NOTIFY open_error_text_changed)
    // The failed opening lacked the archive's password (the question was cancelled).
    Q_PROPERTY(bool open_needs_password READ open_needs_password WRITE set_open_needs_password NOTIFY open_needs_password_changed)
    Q_PROPERTY(QString reading_progress_text READ reading_progress_text WRITE set_reading_progress_text NOTIFY reading_progress_text_changed)
    // The part read that reading_progress_text says, 0 to 1; -1 while it says none.
    Q_PROPERTY(double reading_fraction READ reading_fraction WRITE set_reading_fraction NOTIFY reading_fraction_changed)
    Q_PROPERTY(int extraction_state READ extraction_state WRITE set_extraction_state NOTIFY extraction_state_changed)
    Q_PROPERTY(bool keep_choice_fixed READ keep_choice_fixed WRITE set_keep_choice_fixed NOTIFY keep_choice_fixed_changed)
    Q_PROPERTY(bool fixed_keep_archive READ fixed_keep_archive WRITE set_fixed_keep_archive NOTIFY fixed_keep_archive_changed)
    Q_PROPERTY(bool restore_refused READ restore_refused WRITE set_restore_refused NOTIFY restore_refused_changed)
    Q_PROPERTY(bool keep_archive_forced READ keep_archive_forced WRITE set_keep_archive_forced NOTIFY keep_archive_forced_changed)
    Q_PROPERTY(QString destination_text READ destination_text WRITE set_destination_text NOTIFY destination_text_changed)
    Q_PROPERTY(QAbstractItemModel* entry_rows READ entry_rows WRITE set_entry_rows NOTIFY entry_rows_changed)
    Q_PROPERTY(int selected_entry_count READ selected_entry_count WRITE set_selected_entry_count NOTIFY selected_entry_count_changed)
    Q_PROPERTY(QString selection_text READ selection_text WRITE set_selection_text NOTIFY selection_text_changed)
    Q_PROPERTY(QString archive_summary_text READ archive_summary_text WRITE set_archive_summary_text NOTIFY archive_summary_text_changed)
    Q_PROPERTY(QString folder_path_text READ folder_path_text WRITE set_folder_path_text NOTIFY folder_path_text_changed)
    Q_PROPERTY(QString folder_path_edit_text READ folder_path_edit_text WRITE set_folder_path_edit_text NOTIFY folder_path_edit_text_changed)
    Q_PROPERTY(bool folder_can_go_up READ folder_can_go_up WRITE set_folder_can_go_up NOTIFY folder_can_go_up_changed)
    Q_PROPERTY(int folder_focus_row READ folder_focus_row WRITE set_folder_focus_row NOTIFY folder_focus_row_changed)
    Q_PROPERTY(int folder_selected_count READ folder_selected_count WRITE set_folder_selected_count NOTIFY folder_selected_count_changed)
    Q_PROPERTY(int folder_selected_archive_count READ folder_selected_archive_count WRITE set_folder_selected_archive_count NOTIFY folder_selected_archive_count_changed)
    Q_PROPERTY(QAbstractItemModel* folder_rows READ folder_rows WRITE set_folder_rows NOTIFY folder_rows_changed)
    Q_PROPERTY(QAbstractItemModel* place_rows READ place_rows WRITE set_place_rows NOTIFY place_rows_changed)
    Q_PROPERTY(bool no_job_pending READ no_job_pending WRITE set_no_job_pending NOTIFY no_job_pending_changed)
    Q_PROPERTY(bool drop_hint_visible READ drop_hint_visible WRITE set_drop_hint_visible NOTIFY drop_hint_visible_changed)
    Q_PROPERTY(QString reserve_gb_text READ reserve_gb_text WRITE set_reserve_gb_text NOTIFY reserve_gb_text_changed)
    Q_PROPERTY(bool reserve_text_valid READ reserve_text_valid WRITE set_reserve_text_valid NOTIFY reserve_text_valid_changed)
    Q_PROPERTY(bool remove_archive_checked READ remove_archive_checked WRITE set_remove_archive_checked NOTIFY remove_archive_checked_changed)
    Q_PROPERTY(bool verify_first_checked READ verify_first_checked WRITE set_verify_first_checked NOTIFY verify_first_checked_changed)
    Q_PROPERTY(QString notice_text READ notice_text WRITE set_notice_text NOTIFY notice_text_changed)
    Q_PROPERTY(bool notice_is_error READ notice_is_error WRITE set_notice_is_error NOTIFY notice_is_error_changed)
    Q_PROPERTY(QString password_prompt_text READ password_prompt_text WRITE set_password_prompt_text NOTIFY password_prompt_text_changed)
    Q_PROPERTY(bool password_dialog_visible READ password_dialog_visible WRITE set_password_dialog_visible NOTIFY password_dialog_visible_changed)
    Q_PROPERTY(bool password_retry_shown READ password_retry_shown WRITE set_password_retry_shown NOTIFY password_retry_shown_changed)
    Q_PROPERTY(QString replace_question_text READ replace_question_text WRITE set_replace_question_text NOTIFY replace_question_text_changed)
    Q_PROPERTY(QString replace_explanation_text READ replace_explanation_text WRITE set_replace_explanation_text NOTIFY replace_explanation_text_changed)
    Q_PROPERTY(QString replace_count_text READ replace_count_text WRITE set_replace_count_text NOTIFY replace_count_text_changed)
    Q_PROPERTY(bool replace_dialog_visible READ replace_dialog_visible WRITE set_replace_dialog_visible NOTIFY replace_dialog_visible_changed)
    Q_PROPERTY(bool context_menu_option_shown READ context_menu_option_shown WRITE set_context_menu_option_shown NOTIFY context_menu_option_shown_changed)
    Q_PROPERTY(QString context_menu_option_text READ context_menu_option_text WRITE set_context_menu_option_text NOTIFY context_menu_option_text_changed)
    Q_PROPERTY(bool context_menu_checked READ context_menu_checked WRITE set_context_menu_checked NOTIFY context_menu_checked_changed)
    Q_PROPERTY(bool rar_supported READ rar_supported WRITE set_rar_supported NOTIFY rar_supported_changed)
    Q_PROPERTY(bool updates_shown READ updates_shown WRITE set_updates_shown NOTIFY updates_shown_changed)
    Q_PROPERTY(bool archive_free_after_job READ archive_free_after_job WRITE set_archive_free_after_job NOTIFY archive_free_after_job_changed)
    Q_PROPERTY(bool archive_gone READ archive_gone WRITE set_archive_gone NOTIFY archive_gone_changed)
    // Where the files of an archive its extraction removed went: the heading
    // shows it in the archive's place.
    Q_PROPERTY(QString output_folder_text READ output_folder_text WRITE set_output_folder_text NOTIFY output_folder_text_changed)
    Q_PROPERTY(vantrel::gui::JobStatusView status READ status WRITE set_status NOTIFY status_changed)
    Q_PROPERTY(vantrel::gui::SpacePlanView space_plan READ space_plan WRITE set_space_plan NOTIFY space_plan_changed)

public:
    // The default parent makes the type default-constructible, which QML needs to create an
    // element registered with QML_ELEMENT.
    explicit MainWindowState(QObject* parent = nullptr);

    // Each member is one callback's handler; assign one to install it.
    MainWindowHandlers& handlers() { return handlers_; }

    // 0 browser, 1 opening, 2 open, 3 failed to open; chooses the view and the title
    int archive_state() const { return archive_state_; }
    // The number is stored unchecked. Moving from 3 back to 0, for example, leaves open_error_text
    // as it was, so the writer clears or replaces what goes with the old state.
    void set_archive_state(int value);
    QString archive_path_text() const { return archive_path_text_; }
    void set_archive_path_text(const QString& value);
    // the opened archive's full path, shown in the archive view's heading
    QString archive_location_text() const { return archive_location_text_; }
    void set_archive_location_text(const QString& value);
    QString open_error_text() const { return open_error_text_; }
    void set_open_error_text(const QString& value);
    bool open_needs_password() const { return open_needs_password_; }
    // Independent of open_error_text: setting one does not touch the other, so a failed opening
    // has to write both, and a later one has to reset this flag.
    void set_open_needs_password(bool value);
    QString reading_progress_text() const { return reading_progress_text_; }
    void set_reading_progress_text(const QString& value);
    double reading_fraction() const { return reading_fraction_; }
    // Write it together with reading_progress_text. The value is not clamped: a quarter read is
    // 0.25, and -1 has to be set again when the text stops naming a part.
    void set_reading_fraction(double value);
    // 0 not started, 1 partly extracted, 2 all extracted
    int extraction_state() const { return extraction_state_; }
    void set_extraction_state(int value);
    bool keep_choice_fixed() const { return keep_choice_fixed_; }
    // This flag and fixed_keep_archive are stored separately; neither setter changes the other,
    // nor the remove_archive_checked choice.
    void set_keep_choice_fixed(bool value);
    bool fixed_keep_archive() const { return fixed_keep_archive_; }
    void set_fixed_keep_archive(bool value);
    bool restore_refused() const { return restore_refused_; }
    void set_restore_refused(bool value);
    // the format is read by libarchive: the archive is always kept
    bool keep_archive_forced() const { return keep_archive_forced_; }
    void set_keep_archive_forced(bool value);
    QString destination_text() const { return destination_text_; }
    void set_destination_text(const QString& value);
    QAbstractItemModel* entry_rows() const { return entry_rows_; }
    // The caller keeps ownership and may pass null for no rows. The getter gives null once the
    // model has been destroyed.
    void set_entry_rows(QAbstractItemModel* value);
    int selected_entry_count() const { return selected_entry_count_; }
    // Does not derive selection_text, which has its own setter; update both when the selection
    // changes, or the window shows a count and a text that disagree.
    void set_selected_entry_count(int value);
    QString selection_text() const { return selection_text_; }
    void set_selection_text(const QString& value);
    QString archive_summary_text() const { return archive_summary_text_; }
    void set_archive_summary_text(const QString& value);
    QString folder_path_text() const { return folder_path_text_; }
    void set_folder_path_text(const QString& value);
    // two-way with the path field
    QString folder_path_edit_text() const { return folder_path_edit_text_; }
    // Separate from folder_path_text, so text being typed in the field does not alter the other
    // path property.
    void set_folder_path_edit_text(const QString& value);
    bool folder_can_go_up() const { return folder_can_go_up_; }
    void set_folder_can_go_up(bool value);
    // two-way with the folder listing's current row
    int folder_focus_row() const { return folder_focus_row_; }
    // Takes writes from both the controller and the listing. It starts at -1, which is no valid
    // row, and it is not checked against the rows of folder_rows, so it needs updating when the
    // rows change.
    void set_folder_focus_row(int value);
    int folder_selected_count() const { return folder_selected_count_; }
    void set_folder_selected_count(int value);
    int folder_selected_archive_count() const { return folder_selected_archive_count_; }
    // Kept apart from folder_selected_count, with nothing here relating the two numbers; the
    // writer sets both from the same selection.
    void set_folder_selected_archive_count(int value);
    QAbstractItemModel* folder_rows() const { return folder_rows_; }
    void set_folder_rows(QAbstractItemModel* value);
    QAbstractItemModel* place_rows() const { return place_rows_; }
    void set_place_rows(QAbstractItemModel* value);
    bool no_job_pending() const { return no_job_pending_; }
    // The sense is negative: true means idle. Set it to false while a job is pending and back to
    // true afterwards.
    void set_no_job_pending(bool value);
    bool drop_hint_visible() const { return drop_hint_visible_; }
    void set_drop_hint_visible(bool value);
    QString reserve_gb_text() const { return reserve_gb_text_; }
    void set_reserve_gb_text(const QString& value);
    bool reserve_text_valid() const { return reserve_text_valid_; }
    // Not worked out from reserve_gb_text. Whoever changes the text also has to set this, or the
    // flag describes the earlier text.
    void set_reserve_text_valid(bool value);
    // two-way with its check box
    bool remove_archive_checked() const { return remove_archive_checked_; }
    // Storing the choice does not raise remove_archive_toggled; that callback is a separate call,
    // so a change made by the controller does not look like a user's click.
    void set_remove_archive_checked(bool value);
    // two-way with its check box
    bool verify_first_checked() const { return verify_first_checked_; }
    void set_verify_first_checked(bool value);
    QString notice_text() const { return notice_text_; }
    // Only stores the text; no timer runs here, so taking a notice away means setting the text
    // again from outside.
    void set_notice_text(const QString& value);
    bool notice_is_error() const { return notice_is_error_; }
    void set_notice_is_error(bool value);
    QString password_prompt_text() const { return password_prompt_text_; }
    void set_password_prompt_text(const QString& value);
    bool password_dialog_visible() const { return password_dialog_visible_; }
    // Set the prompt text and the retry flag before passing true, so that the dialog appears with
    // the current request. To show a new request over one still marked visible, pass false first.
    void set_password_dialog_visible(bool value);
    bool password_retry_shown() const { return password_retry_shown_; }
    // The prompts write this for each password request, so a wrong first try does not leave the
    // retry mark on the next archive's question.
    void set_password_retry_shown(bool value);
    QString replace_question_text() const { return replace_question_text_; }
    void set_replace_question_text(const QString& value);
    QString replace_explanation_text() const { return replace_explanation_text_; }
    void set_replace_explanation_text(const QString& value);
    QString replace_count_text() const { return replace_count_text_; }
    void set_replace_count_text(const QString& value);
    bool replace_dialog_visible() const { return replace_dialog_visible_; }
    // Comes after the question, explanation and count texts for the same reason as with the
    // password dialog: the visible flag is what brings the dialog up.
    void set_replace_dialog_visible(bool value);
    bool context_menu_option_shown() const { return context_menu_option_shown_; }
    void set_context_menu_option_shown(bool value);
    QString context_menu_option_text() const { return context_menu_option_text_; }
    void set_context_menu_option_text(const QString& value);
    // two-way with the option's check box
    bool context_menu_checked() const { return context_menu_checked_; }
    // The option's check box and the controller both write it. Its visibility and its label are
    // separate properties, so hiding the option keeps the checked value.
    void set_context_menu_checked(bool value);
    bool rar_supported() const { return rar_supported_; }
    void set_rar_supported(bool value);
    // Help has "Check for updates" only where the build names a web address.
    bool updates_shown() const { return updates_shown_; }
    void set_updates_shown(bool value);
    // The job on show has ended without touching the archive (a test, or a
    // selection extracted): the archive's actions work again under its pane.
    bool archive_free_after_job() const { return archive_free_after_job_; }
    // Has to go back to false when another job starts, since nothing in this class resets it
    // together with status.
    void set_archive_free_after_job(bool value);
    // The finished extraction removed the archive: nothing of it is offered any more.
    bool archive_gone() const { return archive_gone_; }
    // Does not clear the archive's texts or rows, nor set output_folder_text; these are written
    // separately.
    void set_archive_gone(bool value);
    QString output_folder_text() const { return output_folder_text_; }
    void set_output_folder_text(const QString& value);
    // Returns a copy, so changing the result does not reach the window. To alter one field, take
    // the copy, change it and pass the whole record to set_status.
    JobStatusView status() const { return status_; }
    void set_status(const JobStatusView& value);
    SpacePlanView space_plan() const { return space_plan_; }
    void set_space_plan(const SpacePlanView& value);

    // The methods from here on are called from QML. Handlers run synchronously inside the call, so
    // the window's code continues only after the handler returns, and long work in a handler would
    // hold up the UI.
    Q_INVOKABLE void about_requested() { call(handlers_.about_requested); }
    Q_INVOKABLE void check_for_updates_requested() { call(handlers_.check_for_updates_requested); }
    Q_INVOKABLE void settings_requested() { call(handlers_.settings_requested); }
    Q_INVOKABLE void quit_requested() { call(handlers_.quit_requested); }
    Q_INVOKABLE void open_archive_requested() { call(handlers_.open_archive_requested); }
    Q_INVOKABLE void place_chosen(int index) { call(handlers_.place_chosen, index); }
    Q_INVOKABLE void path_entered(const QString& text) { call(handlers_.path_entered, text); }
    Q_INVOKABLE void folder_up_requested() { call(handlers_.folder_up_requested); }
    Q_INVOKABLE void folder_row_pointer_event(int row, int kind) { call(handlers_.folder_row_pointer_event, row, kind); }
    Q_INVOKABLE void folder_row_activated(int row) { call(handlers_.folder_row_activated, row); }
    // The flag reaches the handler unchanged, so one slot serves both forms of the request.
    Q_INVOKABLE void add_selected_requested(bool locked) { call(handlers_.add_selected_requested, locked); }
    Q_INVOKABLE void extract_selected_archives_requested() { call(handlers_.extract_selected_archives_requested); }
    Q_INVOKABLE void test_selected_archives_requested() { call(handlers_.test_selected_archives_requested); }
    Q_INVOKABLE void open_selected_archive_requested() { call(handlers_.open_selected_archive_requested); }
    // Carries no value, like the other toggled callbacks; a handler that needs the setting reads
    // context_menu_checked().
    Q_INVOKABLE void context_menu_option_toggled() { call(handlers_.context_menu_option_toggled); }
    // The text goes straight to the handler and is not stored in a property here.
    Q_INVOKABLE void password_submitted(const QString& text) { call(handlers_.password_submitted, text); }
    Q_INVOKABLE void password_cancelled() { call(handlers_.password_cancelled); }
    Q_INVOKABLE void replace_answered(int choice, bool apply_to_next) { call(handlers_.replace_answered, choice, apply_to_next); }
    Q_INVOKABLE void replace_dialog_closed() { call(handlers_.replace_dialog_closed); }
    Q_INVOKABLE void entry_row_pointer_event(int row, int kind) { call(handlers_.entry_row_pointer_event, row, kind); }
    // Written out rather than sent through call(), which discards a handler's result.
    Q_INVOKABLE int entry_tree_key_pressed(int row, bool right) { return handlers_.entry_tree_key_pressed ? handlers_.entry_tree_key_pressed(row, right) : 0; }
    // The mode is a plain number that this class neither checks nor interprets, as with the event
    // kinds above.
    Q_INVOKABLE void entry_row_expand_requested(int row, int mode) { call(handlers_.entry_row_expand_requested, row, mode); }
    Q_INVOKABLE void reopen_requested() { call(handlers_.reopen_requested); }
    Q_INVOKABLE void add_files_requested() { call(handlers_.add_files_requested); }
    Q_INVOKABLE void extract_all_requested() { call(handlers_.extract_all_requested); }
    Q_INVOKABLE void extract_selected_requested() { call(handlers_.extract_selected_requested); }
    Q_INVOKABLE void test_archive_requested() { call(handlers_.test_archive_requested); }
    Q_INVOKABLE void restore_archive_requested() { call(handlers_.restore_archive_requested); }
    Q_INVOKABLE void choose_destination_requested() { call(handlers_.choose_destination_requested); }
    // The text comes as an argument and is not stored by this method, so reserve_gb_text changes
    // only through its setter.
    Q_INVOKABLE void reserved_space_edited(const QString& text) { call(handlers_.reserved_space_edited, text); }
    Q_INVOKABLE void remove_archive_toggled() { call(handlers_.remove_archive_toggled); }
    Q_INVOKABLE void verify_first_toggled() { call(handlers_.verify_first_toggled); }
    Q_INVOKABLE void pause_requested() { call(handlers_.pause_requested); }
    Q_INVOKABLE void restart_job_requested() { call(handlers_.restart_job_requested); }
    Q_INVOKABLE void open_output_folder_requested() { call(handlers_.open_output_folder_requested); }
    // Without a handler the answer is true, so a window whose controller has not installed one yet
    // can still be closed. An installed handler that returns false keeps the window open.
    Q_INVOKABLE bool close_requested() { return handlers_.close_requested ? handlers_.close_requested() : true; }

signals:
    // The signals carry no value, so a receiver reads the getter, which already returns the new
    // one. They are emitted by the matching setters; emitting one elsewhere would make bindings
    // read an unchanged property again.
    void archive_state_changed();
    void archive_path_text_changed();
    void archive_location_text_changed();
    void open_error_text_changed();
    void open_needs_password_changed();
    void reading_progress_text_changed();
    void reading_fraction_changed();
    void extraction_state_changed();
    void keep_choice_fixed_changed();
    void fixed_keep_archive_changed();
    void restore_refused_changed();
    void keep_archive_forced_changed();
    void destination_text_changed();
    void entry_rows_changed();
    void selected_entry_count_changed();
    void selection_text_changed();
    void archive_summary_text_changed();
    void folder_path_text_changed();
    void folder_path_edit_text_changed();
    void folder_can_go_up_changed();
    void folder_focus_row_changed();
    void folder_selected_count_changed();
    void folder_selected_archive_count_changed();
    void folder_rows_changed();
    void place_rows_changed();
    void no_job_pending_changed();
    void drop_hint_visible_changed();
    void reserve_gb_text_changed();
    void reserve_text_valid_changed();
    void remove_archive_checked_changed();
    void verify_first_checked_changed();
    void notice_text_changed();
    void notice_is_error_changed();
    void password_prompt_text_changed();
    void password_dialog_visible_changed();
    void password_retry_shown_changed();
    void replace_question_text_changed();
    void replace_explanation_text_changed();
    void replace_count_text_changed();
    void replace_dialog_visible_changed();
    void context_menu_option_shown_changed();
    void context_menu_option_text_changed();
    void context_menu_checked_changed();
    void rar_supported_changed();
    void updates_shown_changed();
    void archive_free_after_job_changed();
    void archive_gone_changed();
    void output_folder_text_changed();
    void status_changed();
    void space_plan_changed();

private:
    // Testing the slot first matters because calling an empty std::function throws
    // std::bad_function_call. Arguments are passed by reference and not kept, so a handler that
    // needs a text later has to copy it.
    template <typename Handler, typename... Args>
    static void call(const Handler& handler, const Args&... args) {
        if (handler) handler(args...);
    }

    // Held by value, so the installed functions and whatever they captured live until they are
    // replaced or the state is destroyed.
    MainWindowHandlers handlers_;
    // The initial values below are what the window reads before the controller writes anything,
    // here the browser view with no archive.
    int archive_state_ = 0;
    QString archive_path_text_;
    QString archive_location_text_;
    QString open_error_text_;
    bool open_needs_password_ = false;
    QString reading_progress_text_;
    // Starts as "no part known"; 0 would instead mean a reading that has begun with nothing read.
    double reading_fraction_ = -1;
    int extraction_state_ = 0;
    bool keep_choice_fixed_ = false;
    bool fixed_keep_archive_ = false;
    bool restore_refused_ = false;
    bool keep_archive_forced_ = false;
    QString destination_text_;
    // A guarded pointer, because the model belongs to someone else and may be destroyed before the
    // state; the getter then returns null, not a dangling address.
    QPointer<QAbstractItemModel> entry_rows_;
    int selected_entry_count_ = 0;
    QString selection_text_;
    QString archive_summary_text_;
    QString folder_path_text_;
    QString folder_path_edit_text_;
    bool folder_can_go_up_ = false;
    // -1 stands for no current row, as row 0 is the first real one.
    int folder_focus_row_ = -1;
    int folder_selected_count_ = 0;
    int folder_selected_archive_count_ = 0;
    QPointer<QAbstractItemModel> folder_rows_;
    QPointer<QAbstractItemModel> place_rows_;
    // Starts true, since a new window has no job; a false default would present it as busy until
    // the first write.
    bool no_job_pending_ = true;
    bool drop_hint_visible_ = false;
    // The starting text and the valid flag below it have to agree: "2" is a number, so the flag
    // starts true.
    QString reserve_gb_text_ = QStringLiteral("2");
    bool reserve_text_valid_ = true;
    // The one option here that starts ticked. Settings that say otherwise have to be written
    // through the setter before the user relies on the box.
    bool remove_archive_checked_ = true;
    bool verify_first_checked_ = false;
    QString notice_text_;
    bool notice_is_error_ = false;
    QString password_prompt_text_;
    // Both dialogs start hidden, so the first request's false write is dropped as equal and only
    // its true write signals.
    bool password_dialog_visible_ = false;
    bool password_retry_shown_ = false;
    QString replace_question_text_;
    QString replace_explanation_text_;
    QString replace_count_text_;
    bool replace_dialog_visible_ = false;
    bool context_menu_option_shown_ = false;
    QString context_menu_option_text_;
    bool context_menu_checked_ = false;
    bool rar_supported_ = false;
    // Stays false unless the controller turns it on, so the menu entry is absent by default.
    bool updates_shown_ = false;
    bool archive_free_after_job_ = false;
    bool archive_gone_ = false;
    QString output_folder_text_;
    // Default-constructed records, so the status and space plan getters return usable values
    // before any job has run.
    JobStatusView status_;
    SpacePlanView space_plan_;
};

}  // namespace vantrel::gui
