// The records and the answer every window shares. The records are value
// types compared field by field, so a window property assigned an equal value
// notifies nothing; a NaN progress never compares equal.
#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <optional>

namespace vantrel::gui {

// One job's status as the windows show it.
struct JobStatusView {
    Q_GADGET
    QML_VALUE_TYPE(job_status_view)
    Q_PROPERTY(QString size_text MEMBER size_text)
    Q_PROPERTY(QString archive_remaining_text MEMBER archive_remaining_text)
    Q_PROPERTY(QString activity_text MEMBER activity_text)
    Q_PROPERTY(QString detail_text MEMBER detail_text)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QString message MEMBER message)
    Q_PROPERTY(QString rate_text MEMBER rate_text)
    Q_PROPERTY(QString note_text MEMBER note_text)
    Q_PROPERTY(QString reserve_text MEMBER reserve_text)
    Q_PROPERTY(QString space_text MEMBER space_text)
    Q_PROPERTY(QString batch_text MEMBER batch_text)
    Q_PROPERTY(QString summary_text MEMBER summary_text)
    Q_PROPERTY(float progress MEMBER progress)
    Q_PROPERTY(float activity_fraction MEMBER activity_fraction)
    Q_PROPERTY(int phase READ phase_number)
    Q_PROPERTY(bool can_restore MEMBER can_restore)
    Q_PROPERTY(bool has_folder MEMBER has_folder)
    Q_PROPERTY(bool can_retry MEMBER can_retry)
    Q_PROPERTY(bool is_test MEMBER is_test)
    Q_PROPERTY(bool can_lower_reserve MEMBER can_lower_reserve)
    Q_PROPERTY(bool cancelled MEMBER cancelled)

public:
    QString size_text;
    QString archive_remaining_text;
    QString activity_text;
    QString detail_text;
    QString title;
    QString message;
    QString rate_text;
    QString note_text;
    QString reserve_text;
    QString space_text;
    QString batch_text;
    QString summary_text;
    float progress = 0.0F;
    float activity_fraction = -1.0F;  // what of the activity is done, 0 to 1; -1 unknown
    // 0 none, 1 preparing, 2 verifying, 3 extracting, 4 pausing, 5 paused,
    // 6 finished, 7 failed or cancelled, 8 not enough disk space.
    std::uint8_t phase = 0;
    bool can_restore = false;
    bool has_folder = false;
    bool can_retry = false;
    bool is_test = false;
    bool can_lower_reserve = false;
    bool cancelled = false;  // a failure that is the user's Cancel: no error colour

    int phase_number() const { return phase; }
    bool operator==(const JobStatusView&) const = default;
};

// A disk-space plan turned into display texts, one fraction and seven flags.
struct SpacePlanView {
    Q_GADGET
    QML_VALUE_TYPE(space_plan_view)
    Q_PROPERTY(QString available_after_text MEMBER available_after_text)
    Q_PROPERTY(QString available_text MEMBER available_text)
    Q_PROPERTY(QString required_removed_text MEMBER required_removed_text)
    Q_PROPERTY(QString reserved_text MEMBER reserved_text)
    Q_PROPERTY(QString left_after_text MEMBER left_after_text)
    Q_PROPERTY(QString required_text MEMBER required_text)
    Q_PROPERTY(QString required_kept_text MEMBER required_kept_text)
    Q_PROPERTY(QString removing_needs_text MEMBER removing_needs_text)
    Q_PROPERTY(QString reserve_room_text MEMBER reserve_room_text)
    Q_PROPERTY(QString override_text MEMBER override_text)
    Q_PROPERTY(QString shortfall_text MEMBER shortfall_text)
    Q_PROPERTY(QString file_room_text MEMBER file_room_text)
    Q_PROPERTY(QString files_needed_text MEMBER files_needed_text)
    Q_PROPERTY(float fill_fraction MEMBER fill_fraction)
    Q_PROPERTY(bool sufficient MEMBER sufficient)
    Q_PROPERTY(bool archive_kept MEMBER archive_kept)
    Q_PROPERTY(bool keep_fits MEMBER keep_fits)
    Q_PROPERTY(bool no_release MEMBER no_release)
    Q_PROPERTY(bool other_drive MEMBER other_drive)
    Q_PROPERTY(bool solid_block MEMBER solid_block)
    Q_PROPERTY(bool removed_at_end MEMBER removed_at_end)
    Q_PROPERTY(bool ready MEMBER ready)

public:
    QString available_after_text;
    QString available_text;
    QString required_removed_text;
    QString reserved_text;
    QString left_after_text;
    QString required_text;
    QString required_kept_text;
    QString removing_needs_text;
    QString reserve_room_text;
    QString override_text;
    QString shortfall_text;
    QString file_room_text;
    QString files_needed_text;
    float fill_fraction = 0.0F;
    bool sufficient = false;
    bool archive_kept = false;
    bool keep_fits = false;
    bool no_release = false;
    bool other_drive = false;
    bool solid_block = false;
    bool removed_at_end = false;
    bool ready = false;

    bool operator==(const SpacePlanView&) const = default;
};

// A window property holding a record: stores and notifies only a different value.
template <typename Record, typename Notify>
bool assign_if_changed(Record& stored, const Record& value, Notify&& notify) {
    if (stored == value) return false;
    stored = value;
    notify();
    return true;
}

// The answer to a replace-or-skip question, shared by the dialog, the prompts
// and the worker.
namespace replace_answer {
Q_NAMESPACE
QML_NAMED_ELEMENT(ReplaceChoice)
enum class ReplaceChoice { Replace = 0, Skip = 1, KeepBoth = 2 };
Q_ENUM_NS(ReplaceChoice)
}  // namespace replace_answer
using replace_answer::ReplaceChoice;

// Cancel, closing the dialog and every other value are no decision: never
// Replace, never Keep both.
std::optional<ReplaceChoice> replace_choice_of(int value);

}  // namespace vantrel::gui
