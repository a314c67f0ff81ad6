/*
 * Copies job records into the Qt records that windows compare and bind to, and maps a dialog's
 * button code to the worker's answer. Texts pass through the shared display rule on the way, while
 * numbers and flags are taken over unchanged.
 */
#include "gui/qt/shared/record_conversion.h"

#include "gui/qt/shared/shown_qtext.h"

namespace vantrel::gui {

namespace {

// Every status text may hold names: shown by the one display rule.
QString qt_text(const std::string& text) { return shown_qlines(text); }

}  // namespace

// Copies field by field, so a field added to both records also needs a line here; without it the
// window keeps seeing the default, such as -1 for an activity_fraction.
JobStatusView to_qt(const jobs::JobStatusView& status) {
    JobStatusView out;
    out.size_text = qt_text(status.size_text);
    out.archive_remaining_text = qt_text(status.archive_remaining_text);
    out.activity_text = qt_text(status.activity_text);
    out.detail_text = qt_text(status.detail_text);
    out.title = qt_text(status.title);
    out.message = qt_text(status.message);
    out.rate_text = qt_text(status.rate_text);
    out.note_text = qt_text(status.note_text);
    out.reserve_text = qt_text(status.reserve_text);
    out.space_text = qt_text(status.space_text);
    out.batch_text = qt_text(status.batch_text);
    out.summary_text = qt_text(status.summary_text);
    out.progress = status.progress;
    out.activity_fraction = status.activity_fraction;
    out.phase = status.phase;
    out.can_restore = status.can_restore;
    out.has_folder = status.has_folder;
    out.can_retry = status.can_retry;
    out.is_test = status.is_test;
    out.can_lower_reserve = status.can_lower_reserve;
    out.cancelled = status.cancelled;
    return out;
}

// Like the status conversion above, each field needs its own line. The fraction and the flags are
// not worked out again here, so the window shows what the plan decided.
SpacePlanView to_qt(const jobs::SpacePlanView& space) {
    SpacePlanView out;
    out.available_after_text = qt_text(space.available_after_text);
    out.available_text = qt_text(space.available_text);
    out.required_removed_text = qt_text(space.required_removed_text);
    out.reserved_text = qt_text(space.reserved_text);
    out.left_after_text = qt_text(space.left_after_text);
    out.required_text = qt_text(space.required_text);
    out.required_kept_text = qt_text(space.required_kept_text);
    out.removing_needs_text = qt_text(space.removing_needs_text);
    out.reserve_room_text = qt_text(space.reserve_room_text);
    out.override_text = qt_text(space.override_text);
    out.shortfall_text = qt_text(space.shortfall_text);
    out.file_room_text = qt_text(space.file_room_text);
    out.files_needed_text = qt_text(space.files_needed_text);
    out.fill_fraction = space.fill_fraction;
    out.sufficient = space.sufficient;
    out.archive_kept = space.archive_kept;
    out.keep_fits = space.keep_fits;
    out.no_release = space.no_release;
    out.other_drive = space.other_drive;
    out.solid_block = space.solid_block;
    out.removed_at_end = space.removed_at_end;
    out.ready = space.ready;
    return out;
}

// The code is checked before anything is built: 1 gives Skip and 2 gives KeepBoth, each with
// apply_to_next passed along, while 7 or -1 gives no answer at all.
std::optional<jobs::ReplaceAnswer> replace_answer_of(int code, bool apply_to_next) {
    const std::optional<ReplaceChoice> choice = replace_choice_of(code);
    if (!choice) return std::nullopt;
    // The two ReplaceChoice enums are separate types matched by name, so their numbers need not
    // agree. Replace is the starting value and stands only for a choice that neither line below
    // changes; a new choice needs its own line, or it would replace files.
    jobs::ReplaceChoice job = jobs::ReplaceChoice::Replace;
    if (*choice == ReplaceChoice::Skip) job = jobs::ReplaceChoice::Skip;
    if (*choice == ReplaceChoice::KeepBoth) job = jobs::ReplaceChoice::KeepBoth;
    return jobs::ReplaceAnswer{job, apply_to_next};
}

}  // namespace vantrel::gui
