/*
 * Folds job events and progress samples into a JobView and words what it then holds.
 * apply_job_event clears what belongs to a single event, lets apply_event_changes store the new
 * facts, and derives the title and the restore offer from them; between events,
 * update_job_progress turns the counters of a JobControl into a percentage, rate and remaining
 * time. The texts stored in the status are English, but the message functions take a language and
 * read stored facts, so the same stop can be worded again later. Facts therefore have to be in the
 * view before a message is built from it.
 */
#include "gui/jobs/job_view.h"

#include "core/archive/storage/volume_set.h"
#include "core/engine/format_bytes.h"
#include "core/engine/replaced_files.h"
#include "core/shown_text.h"
#include "gui/texts/tables/job_texts.h"
#include "gui/texts/tables/task_window_texts.h"
#include "gui/texts/translate.h"
#include "gui/texts/ui_texts.h"

#include <algorithm>
#include <limits>
#include <type_traits>

namespace vantrel::gui::jobs {

namespace {

namespace ev = job_event;

// The view keeps its texts in English; the status texts derive the shown language.
constexpr UiLanguage english = ui_english;

std::string text(const NamedText& named, UiLanguage language = english) {
    return translate_pair(named.pair, language);
}

void set_phase(JobView& view, JobPhase phase) { view.status.phase = static_cast<uint8_t>(phase); }

void clear_progress_texts(JobStatusView& status) {
    status.size_text.clear();
    status.rate_text.clear();
    status.archive_remaining_text.clear();
}

double seconds_between(JobClock::time_point from, JobClock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

// Converts where a plain cast would be undefined. The negated test also sends NaN to 0, and the
// limit literal rounds to 2^64 as a double, so >= catches everything too large to fit, infinity
// included.
uint64_t saturating_whole(double value) {
    if (!(value > 0)) return 0;
    if (value >= 18446744073709551615.0) return std::numeric_limits<uint64_t>::max();
    return static_cast<uint64_t>(value);
}

// If the available space covers what is required, the rest, rounded down to a whole
// reserve_offer_step, can still be reserved. With 750 to spare and a step of 100, say, 700 is
// offered. Less than one step offers 0: the reserve can be lowered, but no amount is named.
void offer_lower_reserve(JobView& view, const SpacePlan& plan) {
    if (view.is_test || plan.available < plan.required) return;
    const uint64_t offer = (plan.available - plan.required) / reserve_offer_step * reserve_offer_step;
    view.offered_reserve = offer;
    view.status.can_lower_reserve = true;
    view.status.reserve_text = offer > 0 ? format_bytes(offer) : std::string();
}

// Branches that word a message from the view store their facts first, because the message
// functions read the view and not the event. The event is consumed: some of its strings and lists
// are moved out.
void apply_event_changes(JobView& view, JobEvent&& event) {
    JobStatusView& status = view.status;
    std::visit(
        [&](auto&& e) {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, ev::Begin>) {
                set_phase(view, JobPhase::Preparing);
                status.activity_text = text(job_lines::checking_disk_space);
                view.read_started.reset();
                view.progress_counts.reset();
                view.archive_left.reset();
                view.read_percent.reset();
                view.tested_entries.reset();
                view.estimate.reset();
                view.restored.reset();
                view.saved_failure.reset();
                view.summary.reset();
                view.planned_texts.reset();
                view.cancelled = false;
                view.stop_restarts = false;
                view.stop_saved = 0;
                view.stop_redone = 0;
                view.stop_damage.reset();
                view.stop_remains.reset();
                view.stop_entry.clear();
                view.restorable = true;
                view.writing_began = false;
                view.all_extracted = true;
                status.progress = 0.0f;
                clear_progress_texts(status);
            } else if constexpr (std::is_same_v<E, ev::PasswordChosen>) {
                // The runner keeps the password in its request.
            } else if constexpr (std::is_same_v<E, ev::PlannedSizes>) {
                view.space = space_plan_view(e.plan);
                // Kept apart from the space view because their presence alone tells whether the
                // required and available line is shown; they are dropped when the plan no longer
                // holds.
                view.planned_texts.emplace(view.space.required_text, view.space.available_text);
            } else if constexpr (std::is_same_v<E, ev::NotEnoughSpace>) {
                view.space = space_plan_view(e.plan);
                view.planned_texts.reset();
                set_phase(view, JobPhase::NotEnoughSpace);
                status.can_retry = true;
                offer_lower_reserve(view, e.plan);
            } else if constexpr (std::is_same_v<E, ev::Verifying>) {
                set_phase(view, JobPhase::Verifying);
                if (!view.is_test) status.message = text(job_lines::verifying_before_extracting);
                // Samples from an earlier stage would make the rate span two different counts, so
                // measuring starts again here and at Started.
                view.samples.clear();
            } else if constexpr (std::is_same_v<E, ev::Started>) {
                set_phase(view, JobPhase::Extracting);
                view.archive_kept = e.kept;
                view.writing_began = true;
                view.kept_read_only = e.kept_read_only;
                if (e.kept_read_only) status.message = text(job_lines::kept_read_only);
                view.samples.clear();
                set_job_destination(view, e.destination);
            } else if constexpr (std::is_same_v<E, ev::Paused>) {
                set_phase(view, JobPhase::Paused);
                status.rate_text.clear();
                view.stop_restarts = e.restarts;
                view.stop_saved = e.saved;
                view.stop_redone = e.redone;
                view.restorable = e.restorable;
                status.message = paused_message(view, english);
            } else if constexpr (std::is_same_v<E, ev::Extracted>) {
                view.archive_kept = e.kept;
                // Once set by Started the flag stays, so extracted_message can tell of a read-only
                // archive even if this event does not repeat it.
                view.kept_read_only = view.kept_read_only || e.kept_read_only;
                if (e.selected_only) view.selected_only = true;
                view.summary = std::move(e.summary);
                view.all_extracted = e.all_extracted;
                set_phase(view, JobPhase::Finished);
                status.progress = 1.0f;
                status.rate_text.clear();
                status.archive_remaining_text.clear();
                status.message = extracted_message(view, english);
                status.has_folder = true;
                set_job_destination(view, e.destination);
            } else if constexpr (std::is_same_v<E, ev::TestPassed>) {
                view.tested_entries = e.entries;
                set_phase(view, JobPhase::Finished);
                status.progress = 1.0f;
                status.rate_text.clear();
                status.message = text_test_passed(english, text_count(e.entries), format_thousands(e.entries));
            } else if constexpr (std::is_same_v<E, ev::Restored>) {
                view.restored =
                    RestoredOutcome{std::move(e.destination), e.entries_left, e.discarded, e.replaced, e.files_remain,
                                    std::move(e.changed)};
                set_phase(view, JobPhase::Finished);
                status.progress = 0.0f;
                clear_progress_texts(status);
                view.planned_texts.reset();
                status.message = restore_outcome_text(*view.restored, english);
            } else if constexpr (std::is_same_v<E, ev::Failed>) {
                view.cancelled = e.cancelled;
                view.resumable = e.resumable;
                // Copied and not moved, because the text is used again below, where the English
                // message puts what was saved after the failure. The shown status puts the failure
                // in its note instead, unless the job was cancelled.
                if (e.resumable) view.saved_failure = e.message;
                else view.saved_failure.reset();
                view.stop_restarts = e.restarts;
                view.stop_saved = e.saved;
                view.stop_redone = e.redone;
                view.stop_damage = e.damage;
                view.stop_remains = std::move(e.remains);
                view.stop_entry = std::move(e.damaged_entry);
                view.restorable = e.restorable;
                if (e.destination) set_job_destination(view, *e.destination);
                // The space found before the run is no longer what the disk has.
                view.planned_texts.reset();
                set_phase(view, JobPhase::Failed);
                status.rate_text.clear();
                status.message = e.resumable ? e.message + " " + saved_failure_message(view, english)
                                             : std::move(e.message);
                // Damage that a rerun meets again is not offered as a retry.
                status.can_retry = !view.is_test && !damage_stops_again(view.stop_damage);
            }
        },
        std::move(event));
}

// Shows a percentage only after half a second of sampling, so a short read keeps the disk-space
// text. The clock starts at the first sample after Begin has reset read_started. The percentage is
// cut, not rounded: 99.9 percent shows 99, and a full read goes back to the disk-space text.
void sample_preparing(JobView& view, JobClock::time_point now, const JobControl& control) {
    if (!view.read_started) view.read_started = now;
    // The same figure as the main window's while it reads: the checks after
    // the reading close the share it left.
    const ReadFigure figure = read_and_check_figure(*control.reading);
    const uint64_t done = figure.done;
    const uint64_t total = figure.total;
    if (total > 0) {
        const double fraction = std::min(static_cast<double>(done) / static_cast<double>(total), 1.0);
        if (fraction < 1.0 && seconds_between(*view.read_started, now) >= 0.5) {
            view.read_percent = std::clamp(static_cast<int32_t>(fraction * 100.0), 0, 99);
            view.status.activity_text = text_reading_archive_percent(english, *view.read_percent);
            return;
        }
    }
    view.read_percent.reset();
    view.status.activity_text = text(job_lines::checking_disk_space);
}

void sample_transfer(JobView& view, JobClock::time_point now, const JobControl& control) {
    const uint64_t done = control.bytes_done.load();
    // At least 1, so the division for the progress is defined before a total is known.
    const uint64_t total = std::max<uint64_t>(control.bytes_total.load(), 1);

    while (view.samples.size() > 1 && now - view.samples.front().at > view.sample_window) view.samples.pop_front();
    // Old samples are dropped before the new one is added and one is spared, so after a long gap
    // between calls there is still an earlier point to measure the rate from.
    view.samples.push_back({now, done});

    const ProgressSample& first = view.samples.front();
    const double elapsed = seconds_between(first.at, now);
    // A count that has dropped since the first sample is taken as no gain; the unsigned
    // subtraction would wrap.
    const uint64_t gained = done > first.bytes_done ? done - first.bytes_done : 0;
    const double rate = elapsed >= 1.0 ? static_cast<double>(gained) / elapsed : 0.0;
    // No estimate is made from less than a second or from less than one byte per second, which
    // also keeps the division away from 0. As an example, 50,000,000 bytes in 5 seconds give
    // 10,000,000 per second, and with 600,000,000 left the estimate is 60 seconds.
    if (elapsed >= 1.0 && rate >= 1.0) {
        const uint64_t left = total > done ? total - done : 0;
        view.estimate = ProgressEstimate{saturating_whole(rate), saturating_whole(static_cast<double>(left) / rate)};
    } else {
        view.estimate.reset();
    }

    view.progress_counts.emplace(done, total);
    view.status.progress =
        static_cast<float>(std::min(static_cast<double>(done) / static_cast<double>(total), 1.0));
    view.status.size_text = text_n_of_m(english, format_bytes(done), format_bytes(total));

    // Three cases: too early to tell leaves no text, a measured stall says so, and otherwise the
    // estimate is worded. update_task_status relies on the text being empty in the first case.
    if (elapsed < 1.0) view.status.rate_text.clear();
    else if (!view.estimate) view.status.rate_text = text(job_lines::waiting_for_disk);
    else
        view.status.rate_text = text_rate_remaining(english, format_bytes(view.estimate->rate),
                                                    remaining_time_text(view.estimate->remaining_seconds, english));

    // archive_kept is set by Started, which comes after verification, so the phase has to be
    // tested as well. A test or a kept archive has no shrinking remainder to show.
    if (!view.is_test && !view.archive_kept && view.phase() != JobPhase::Verifying) {
        view.archive_left = control.archive_left.load();
        view.status.archive_remaining_text = text_archive_remaining(english, format_bytes(*view.archive_left));
    }
}

}  // namespace

// The name passes through shown_text first, and the title is worded last, since it reads the name,
// the phase and the kind.
JobView new_job_view(JobKind kind, std::string archive_name) {
    JobView view;
    view.archive_name = shown_text(archive_name);
    view.is_test = kind == JobKind::Test;
    view.status.is_test = view.is_test;
    set_phase(view, JobPhase::Preparing);
    view.status.activity_text = text(job_lines::checking_disk_space);
    view.status.title = job_title_text(view);
    return view;
}

JobView new_test_job_view(std::string archive_name) {
    JobView view = new_job_view(JobKind::Test, std::move(archive_name));
    view.status.detail_text = text(job_lines::verifying_every_entry);
    return view;
}

// new_job_view words the title before is_restore is set, so the title is made again once it is.
JobView new_restore_job_view(std::string archive_name) {
    JobView view = new_job_view(JobKind::ExtractOrRestore, std::move(archive_name));
    view.is_restore = true;
    view.status.detail_text = text(job_lines::converting_back);
    view.status.title = job_title_text(view);
    return view;
}

void set_job_destination(JobView& view, const std::filesystem::path& destination) {
    view.status.detail_text = text_destination(english, destination.string());
    view.destination = destination;
}

// A pause can begin only while extracting; a second call finds Pausing, changes nothing and
// returns false. The phase holds until an event, such as Paused or Failed, replaces it.
bool begin_pause(JobView& view) {
    if (view.phase() != JobPhase::Extracting) return false;
    set_phase(view, JobPhase::Pausing);
    view.status.message = text(task_window_lines::pausing);
    return true;
}

void apply_job_event(JobView& view, JobEvent event) {
    JobStatusView& status = view.status;
    // Cleared for each event, so a branch that sets nothing leaves no old message, retry or
    // reserve offer behind. Progress and activity texts are not touched here and last until a
    // branch or a sample changes them.
    status.message.clear();
    status.reserve_text.clear();
    status.has_folder = false;
    status.can_retry = false;
    status.can_lower_reserve = false;
    view.offered_reserve.reset();

    apply_event_changes(view, std::move(event));

    status.title = job_title_text(view);
    const JobPhase phase = view.phase();
    // Restore reads the archive again: a compressed tar that changed cannot be rebuilt. It is
    // offered only where its own check accepted the journal.
    const bool restorable = view.restorable && (!view.stop_damage || *view.stop_damage == DamageAdvice::Restore);
    // A restore needs a saved state to start from: a pause can have one, a failure only if it is
    // resumable, and a stop that starts again from nothing has none. With damage, only the advice
    // to restore allows it.
    status.can_restore = !view.is_restore && !view.is_test && !view.archive_kept &&
                         !view.stop_restarts && restorable &&
                         (phase == JobPhase::Paused || (phase == JobPhase::Failed && view.resumable));
}

void update_job_progress(JobView& view, JobClock::time_point now, const JobControl& control) {
    switch (view.phase()) {
        case JobPhase::Preparing:
            sample_preparing(view, now, control);
            break;
        case JobPhase::Verifying:
        case JobPhase::Extracting:
        case JobPhase::Pausing:
            sample_transfer(view, now, control);
            break;
        default:
            break;
    }
}

std::string title_text(JobPhase phase, bool is_test, bool is_restore, const std::string& archive_name,
                       UiLanguage language) {
    return task_status_text(language, static_cast<int>(phase), is_test, is_restore, archive_name);
}

std::string job_title_text(const JobView& view) { return view_title_text(view, english); }

// Cancelling arrives as a Failed event with its flag set, so without this test the title would be
// the one for a failure. A cancelled restore keeps the common title.
std::string view_title_text(const JobView& view, UiLanguage language) {
    if (view.cancelled && view.phase() == JobPhase::Failed && !view.is_restore)
        return text(view.is_test ? job_lines::test_cancelled_title : job_lines::extraction_cancelled_title, language);
    return title_text(view.phase(), view.is_test, view.is_restore, view.archive_name, language);
}

// The order decides between facts that can hold together: a selection comes before an incomplete
// run, and that before a read-only archive, which says more than that the archive was kept.
std::string extracted_message(const JobView& view, UiLanguage language) {
    if (view.selected_only) return text(job_lines::selected_extracted_kept, language);
    if (!view.all_extracted) return text(job_lines::extraction_finished_kept, language);
    if (view.kept_read_only) return text(job_lines::all_extracted_kept_read_only, language);
    return view.archive_kept ? text_all_extracted_kept(language) : text_all_extracted_removed(language);
}

namespace {

// What the last stop left; `all_saved` where a commit holds everything written.
std::string stop_point_message(const JobView& view, const NamedText& all_saved, UiLanguage language) {
    const std::string redone = format_bytes(view.stop_redone);
    // Without a restart, nothing to redo means all is saved. With an amount to redo, the text
    // depends on what was saved: a restart names only the redone bytes, 0 bytes saved speaks of
    // entries, and 300 saved with 40 to redo names both.
    if (view.stop_restarts)
        return view.stop_redone == 0 ? text(job_lines::stopped_starts_again, language)
                                     : translate_pair(job_lines::paused_nothing_saved.pair, language, {redone});
    if (view.stop_redone == 0) return text(all_saved, language);
    // A commit of folders, links and empty files alone still cut the archive.
    if (view.stop_saved == 0) return translate_pair(job_lines::paused_entries_saved.pair, language, {redone});
    return translate_pair(job_lines::paused_part_saved.pair, language, {format_bytes(view.stop_saved), redone});
}

// "a, b and c", in the UI language.
std::string listed_paths(const std::vector<std::filesystem::path>& paths, UiLanguage language) {
    std::string out;
    for (size_t i = 0; i < paths.size(); ++i) {
        // The last joint applies only before the final path, so one path has none, two give "a and
        // b" and three "a, b and c".
        if (i > 0) out += i + 1 == paths.size() ? text(job_lines::list_last_joint, language) : ", ";
        out += paths[i].string();
    }
    return out;
}

std::string entries_of(uint64_t count, UiLanguage language) {
    return text_entries(language, format_thousands(count), text_count(count));
}

// `message`, then where the user's own files the job moved aside are, if any are.
std::string with_replaced(std::string message, const JobRemains& remains, UiLanguage language) {
    if (remains.replaced.empty()) return message;
    return text_join_two(language, message,
                         translate_plural(job_lines::replaced_kept.plural, language,
                                          {format_thousands(remains.replaced.size()),
                                           replaced_folder_path(remains.destination).string(),
                                           listed_paths(remains.replaced, language)},
                                          static_cast<int32_t>(text_count(remains.replaced.size()))));
}

// Nothing was committed, so the job was ended: what it extracted stays. Where
// its journal could not go, the files to delete are named instead, and the
// user's files that could not go back, with where they are.
std::string ended_message(const JobView& view, UiLanguage language) {
    // The tests go from the most particular case to the plain one: no remains recorded, files left
    // to delete, folders that stayed, nothing extracted, and last the number of entries kept. Only
    // the first that holds is told.
    if (!view.stop_remains) return text(job_lines::damaged_as_it_was, language);
    const JobRemains& remains = *view.stop_remains;
    if (!remains.leftovers.empty())
        return with_replaced(text_join_two(language, text(job_lines::damaged_as_it_was, language),
                                           translate_pair(job_lines::end_by_deleting.pair, language,
                                                          {listed_paths(remains.leftovers, language)})),
                             remains, language);
    if (!remains.folders_kept.empty())
        return with_replaced(translate_plural(job_lines::damaged_ended_folders_stay.plural, language,
                                              {format_thousands(remains.folders_kept.size()),
                                               listed_paths(remains.folders_kept, language)},
                                              static_cast<int32_t>(text_count(remains.folders_kept.size()))),
                             remains, language);
    if (remains.extracted == 0) return text(job_lines::damaged_ended_nothing_extracted, language);
    return translate_pair(job_lines::damaged_ended_files_kept.pair, language,
                          {remains.destination.string(), entries_of(remains.extracted, language)});
}

// Neither restore nor a rerun goes on: what stays, what cannot be extracted, how to end the job.
std::string stranded_message(const JobView& view, UiLanguage language) {
    const JobRemains remains = view.stop_remains.value_or(JobRemains{});
    std::string lost = entries_of(remains.left, language);
    // The named entry is one of those left: with 5 left the text names it and 4 more. With 1 or
    // none it stands alone, which also keeps left - 1 from wrapping.
    if (!view.stop_entry.empty())
        lost = remains.left <= 1 ? "'" + view.stop_entry + "'"
                                 : translate_pair(job_lines::entry_and_entries_after.pair, language,
                                                  {view.stop_entry, entries_of(remains.left - 1, language)});
    return with_replaced(translate_pair(job_lines::damaged_stranded.pair, language,
                                        {remains.destination.string(), entries_of(remains.extracted, language), lost,
                                         listed_paths(remains.leftovers, language)}),
                         remains, language);
}

// The archive was kept whole, and the windows offer no discard: the files that end the job are named.
std::string kept_message(const JobView& view, UiLanguage language) {
    const JobRemains remains = view.stop_remains.value_or(JobRemains{});
    return with_replaced(translate_pair(job_lines::damaged_kept.pair, language,
                                        {remains.destination.string(), entries_of(remains.extracted, language),
                                         listed_paths(remains.leftovers, language)}),
                         remains, language);
}

}  // namespace

std::string paused_message(const JobView& view, UiLanguage language) {
    return stop_point_message(view, job_lines::progress_saved_resume_later, language);
}

// Returns false for no damage and for ChangedKept and ChangedUnchecked, so a failed extraction can
// still be retried then; the other advices withhold the retry.
bool damage_stops_again(const std::optional<DamageAdvice>& damage) {
    // A changed stream whose front is released has no undamaged copy to be put back in place.
    return damage && *damage != DamageAdvice::ChangedKept && *damage != DamageAdvice::ChangedUnchecked;
}

std::string saved_failure_message(const JobView& view, UiLanguage language) {
    // With damage each advice returns its own text, and a stop without damage goes on to the saved
    // amounts. There is no default, so a compiler that checks enum switches can point out an
    // advice added later.
    if (view.stop_damage) {
        switch (*view.stop_damage) {
            case DamageAdvice::Restore: return text(job_lines::damaged_restore, language);
            case DamageAdvice::AsItWas: return ended_message(view, language);
            case DamageAdvice::Stranded: return stranded_message(view, language);
            case DamageAdvice::Kept: return kept_message(view, language);
            case DamageAdvice::ChangedKept: return text(job_lines::changed_kept, language);
            case DamageAdvice::ChangedReleased:
                if (!view.stop_remains) return text(job_lines::changed_released, language);
                return with_replaced(
                    text_join_two(language, text(job_lines::changed_released, language),
                                  translate_pair(job_lines::end_with_archive_by_deleting.pair, language,
                                                 {listed_paths(view.stop_remains->leftovers, language)})),
                    *view.stop_remains, language);
            case DamageAdvice::ChangedUnchecked: return text(job_lines::changed_unchecked, language);
        }
    }
    return stop_point_message(view, job_lines::progress_saved_resumable, language);
}

std::string format_thousands(uint64_t value) {
    const std::string digits = std::to_string(value);
    std::string out;
    out.reserve(digits.size() + digits.size() / 3);
    for (size_t i = 0; i < digits.size(); ++i) {
        // A comma goes before a digit when the digits from it to the end are a multiple of three:
        // in 1234567 that holds at the 2 with six and at the 5 with three, giving 1,234,567.
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

// Capped to the largest 32-bit signed value, so callers can narrow it to int32_t; where the exact
// number is shown, it is passed as separate text.
int64_t text_count(uint64_t count) { return static_cast<int64_t>(std::min<uint64_t>(count, 2'147'483'647)); }

std::string remaining_time_text(uint64_t seconds, UiLanguage language) {
    if (seconds <= 4) return text(job_lines::less_than_5_seconds, language);
    if (seconds <= 59) return text_seconds(language, text_count(seconds), std::to_string(seconds));
    if (seconds <= 3599) {
        // Rounded up, so 61 seconds read as 2 minutes and 60 as 1.
        const uint64_t minutes = (seconds + 59) / 60;
        return text_minutes(language, text_count(minutes), std::to_string(minutes));
    }
    // From an hour on the minutes are cut, not rounded: 7,325 seconds give 2 hours and 2 minutes,
    // with 5 seconds dropped.
    const uint64_t hours = seconds / 3600;
    const uint64_t minutes = seconds % 3600 / 60;
    return text_join_two(language, text_hours(language, text_count(hours), std::to_string(hours)),
                         text_minutes(language, text_count(minutes), std::to_string(minutes)));
}

// Opens with one of three sentences: extracted files remain, progress was discarded with nothing
// left, or the archive was restored with nothing left. Up to two more follow for replaced files
// that stay in their folder.
std::string restore_outcome_text(const RestoredOutcome& outcome, UiLanguage language) {
    const std::string entries =
        text_the_entries(language, text_count(outcome.entries_left), format_thousands(outcome.entries_left));
    std::string message =
        outcome.files_remain
            ? text_progress_discarded(language, outcome.discarded, entries, outcome.destination.string())
            : outcome.discarded ? text(job_lines::progress_discarded_nothing_left, language)
                                : translate_pair(job_lines::archive_restored_nothing_left.pair, language, {entries});
    const std::string folder = replaced_folder_path(outcome.destination).string();
    // The replaced count is taken to include the changed files, which get a sentence of their own
    // below: 5 replaced with 2 changed leave 3 here. The comparison keeps the subtraction from
    // wrapping.
    const uint64_t gone = outcome.replaced > outcome.changed.size() ? outcome.replaced - outcome.changed.size() : 0;
    if (gone > 0)
        message = text_join_two(
            language, message,
            text_replaced_files_left(language, text_count(gone), format_thousands(gone), folder));
    if (!outcome.changed.empty()) {
        std::string names;
        for (const std::filesystem::path& path : outcome.changed) names += (names.empty() ? "" : ", ") + shown_path(path);
        message = text_join_two(language, message,
                                text_replaced_files_changed(language, text_count(outcome.changed.size()), names,
                                                            folder));
    }
    return message;
}

// Applies the stall rule of sample_transfer to the stored samples alone, at least one second and
// under one byte per second, so the status can be derived without the clock. 3 bytes in 5 seconds
// give 0.6 and count as a stall.
bool samples_show_stall(const JobView& view) {
    if (view.samples.empty()) return false;
    const ProgressSample& first = view.samples.front();
    const ProgressSample& last = view.samples.back();
    const double elapsed = seconds_between(first.at, last.at);
    if (elapsed < 1.0) return false;
    const uint64_t gained = last.bytes_done > first.bytes_done ? last.bytes_done - first.bytes_done : 0;
    return static_cast<double>(gained) / elapsed < 1.0;
}

}  // namespace vantrel::gui::jobs
