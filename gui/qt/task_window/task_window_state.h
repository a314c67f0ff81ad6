// The task window's state: the job's status and space plan, the two dialogs'
// properties, and the window's callbacks as signals its QML raises. Setters
// compare first, so an equal value notifies nothing.
#pragma once

#include "gui/qt/shared/shared_records.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace vantrel::gui {

// Holds values and relays events but decides nothing itself: other C++ code writes the properties
// and connects to the signals, as TaskWindowPrompts does for the two dialogs. A new property needs
// a setter that raises its NOTIFY signal, or QML bindings would keep showing the old value.
class TaskWindowState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(vantrel::gui::JobStatusView status READ status WRITE set_status NOTIFY status_changed)
    Q_PROPERTY(vantrel::gui::SpacePlanView space_plan READ space_plan WRITE set_space_plan NOTIFY space_plan_changed)
    Q_PROPERTY(bool password_prompt_shown READ password_prompt_shown WRITE set_password_prompt_shown NOTIFY password_changed)
    Q_PROPERTY(QString password_archive READ password_archive WRITE set_password_archive NOTIFY password_changed)
    Q_PROPERTY(bool password_was_wrong READ password_was_wrong WRITE set_password_was_wrong NOTIFY password_changed)
    Q_PROPERTY(bool replace_prompt_shown READ replace_prompt_shown WRITE set_replace_prompt_shown NOTIFY replace_changed)
    Q_PROPERTY(QString replace_message READ replace_message WRITE set_replace_message NOTIFY replace_changed)
    Q_PROPERTY(QString replace_explanation READ replace_explanation WRITE set_replace_explanation NOTIFY
                   replace_changed)
    Q_PROPERTY(QString replace_apply_label READ replace_apply_label WRITE set_replace_apply_label NOTIFY
                   replace_changed)
    // Why Open folder showed nothing; empty while it did.
    Q_PROPERTY(QString open_folder_note READ open_folder_note WRITE set_open_folder_note NOTIFY open_folder_note_changed)

public:
    explicit TaskWindowState(QObject* parent = nullptr);

    // Returns a copy: changing a field of it leaves the window as it is until the whole record
    // goes back through set_status.
    JobStatusView status() const { return status_; }
    void set_status(const JobStatusView& status);
    SpacePlanView space_plan() const { return space_plan_; }
    void set_space_plan(const SpacePlanView& space);

    // The shown flag is separate from the texts, so a prompt can be filled while hidden and then
    // opened. Writing true over true raises no signal, which is why TaskWindowPrompts writes false
    // first.
    bool password_prompt_shown() const { return password_prompt_shown_; }
    void set_password_prompt_shown(bool shown);
    QString password_archive() const { return password_archive_; }
    void set_password_archive(const QString& name);
    bool password_was_wrong() const { return password_was_wrong_; }
    void set_password_was_wrong(bool wrong);

    bool replace_prompt_shown() const { return replace_prompt_shown_; }
    void set_replace_prompt_shown(bool shown);
    QString replace_message() const { return replace_message_; }
    void set_replace_message(const QString& text);
    QString replace_explanation() const { return replace_explanation_; }
    void set_replace_explanation(const QString& text);
    QString replace_apply_label() const { return replace_apply_label_; }
    void set_replace_apply_label(const QString& text);
    QString open_folder_note() const { return open_folder_note_; }
    void set_open_folder_note(const QString& text);

    // The window's own close request: true lets it close. Without a handler it may.
    Q_INVOKABLE bool close_after_pause();
    // Replaces the earlier handler; an empty function brings back the default of letting the
    // window close. The handler runs synchronously inside close_after_pause, so the QML waits for
    // its answer.
    void set_close_after_pause_handler(std::function<bool()> handler) { close_handler_ = std::move(handler); }

signals:
    void status_changed();
    void space_plan_changed();
    void password_changed();
    // Raised once per changed field, not once per prompt: a new request over an open dialog can
    // raise it five times, for hiding, three texts and showing.
    void replace_changed();
    void open_folder_note_changed();

    // Raising one of these requests changes no field here; the effect comes from whatever is
    // connected.
    void close_requested();
    void pause_requested();
    void resume_requested();
    void restore_requested();
    void extract_with_reserve_requested();
    void open_folder_requested();
    // An empty password is still an answer; giving up is password_cancelled, which
    // TaskWindowPrompts passes on as no value.
    void password_entered(const QString& password);
    void password_cancelled();
    void replace_chosen(int choice, bool apply_to_next);
    void replace_cancelled();

private:
    JobStatusView status_;
    SpacePlanView space_plan_;
    QString password_archive_;
    QString replace_message_;
    QString replace_explanation_;
    QString replace_apply_label_;
    QString open_folder_note_;
    std::function<bool()> close_handler_;
    bool password_prompt_shown_ = false;
    bool password_was_wrong_ = false;
    bool replace_prompt_shown_ = false;
};

}  // namespace vantrel::gui
