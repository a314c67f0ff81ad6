/*
 * Derives the status a window shows from the facts a JobView holds, in the UI language asked for,
 * and reads the typed reserve into bytes. update_task_status copies the stored English status,
 * then replaces its texts step by step: phase_message chooses the first message, and cancellation,
 * failure and outcome can override it in that order. Whether a stored size, rate or remainder text
 * is empty decides if that line is shown; the numbers in it come from the view. The view is not
 * changed, so a language switch needs only another call.
 */
#include "gui/jobs/job_status_texts.h"

#include "core/engine/format_bytes.h"
#include "gui/texts/tables/job_texts.h"
#include "gui/texts/tables/task_window_texts.h"
#include "gui/texts/translate.h"
#include "gui/texts/ui_language.h"
#include "gui/texts/ui_texts.h"

#include <limits>
#include <string>

namespace vantrel::gui::jobs {

namespace {

std::string text(const NamedText& named, UiLanguage language) { return translate_pair(named.pair, language); }

// Writes summary_text only for a finished extraction; in other phases the caller's copied summary
// stays.
std::string phase_message(const JobView& view, const JobStatusView& copied, UiLanguage language,
                          std::string& summary_text) {
    switch (view.phase()) {
        case JobPhase::Verifying:
            return view.status.is_test ? copied.message : text(job_lines::verifying_before_extracting, language);
        case JobPhase::Extracting:
            // Below the point an earlier run reached, bytes are written a second time: with 500
            // done earlier, a count of 200 says so and a count of 500 no longer does.
            if (view.earlier_done && view.progress_counts && view.progress_counts->first < *view.earlier_done)
                return text(job_lines::written_again, language);
            if (view.kept_read_only) return text(job_lines::kept_read_only, language);
            return copied.message;
        case JobPhase::Pausing: return text(task_window_lines::pausing, language);
        case JobPhase::Paused: return paused_message(view, language);
        case JobPhase::Finished:
            // For these two, update_task_status words the message afresh from the restored outcome
            // or the tested entries once they are set.
            if (view.is_restore || view.status.is_test) return copied.message;
            if (view.summary) summary_text = *view.summary;
            return extracted_message(view, language);
        case JobPhase::NotEnoughSpace:
            // The file limit is told before the reserve, and the reserve before the plain
            // shortfall, so the first filled text decides.
            if (!view.space.files_needed_text.empty())
                return text_too_many_files(language, view.space.file_room_text, view.space.files_needed_text);
            if (!view.space.reserve_room_text.empty())
                return translate_pair(task_window_lines::reserve_stands_in_the_way.pair, language,
                                      {view.space.reserved_text});
            return text_insufficient_space(language, view.space.shortfall_text);
        default: return copied.message;
    }
}

std::string batch_line(const JobView& view, UiLanguage language) {
    const int64_t index = text_count(view.batch_index);
    const int64_t count = text_count(view.batch_count);
    switch (view.batch_kind) {
        case BatchKind::ArchiveOf: return text_archive_n_of_m(language, index, count);
        case BatchKind::AllCompleted: return text_all_archives_completed(language, index);
        case BatchKind::NotStarted:
            return text_archives_not_started(language, index, count, text_count(view.batch_remaining));
        default: return {};
    }
}

// A failure as the window says it: one met before the extraction began (the
// archive opened, read or planned) whose text does not name the archive is
// said of it, so that the page tells which file failed. Later failures name
// the entry or the file written.
std::string named_failure(const JobView& view, const std::string& failure, UiLanguage language) {
    if (view.writing_began || failure.empty() || view.archive_name.empty()
        || failure.find(view.archive_name) != std::string::npos)
        return failure;
    const NamedText& frame = view.is_restore       ? job_lines::cannot_restore_archive
                             : view.status.is_test ? job_lines::cannot_test_archive
                                                   : job_lines::cannot_extract_archive;
    return translate_pair(frame.pair, language, {view.archive_name, failure});
}

// Independent of the C locale and defined for negative char values, such as the bytes of UTF-8
// text, unlike std::isspace.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// Later assignments win over earlier ones, so the order of the steps is part of the result. Fields
// not assigned here, such as progress and the can_ flags, pass through from the stored status.
JobStatusView update_task_status(const JobView& view, UiLanguage language) {
    const JobStatusView& copied = view.status;
    JobStatusView shown = copied;

    shown.space_text = view.planned_texts ? text_required_available(language, view.planned_texts->first,
                                                                    view.planned_texts->second)
                                          : std::string();
    shown.title = view_title_text(view, language);
    shown.cancelled = view.cancelled;
    shown.activity_text = text(job_lines::checking_disk_space, language);
    if (view.is_restore) shown.detail_text = text(job_lines::converting_back, language);
    else if (copied.is_test) shown.detail_text = text(job_lines::verifying_every_entry, language);
    else if (view.destination) shown.detail_text = text_destination(language, view.destination->string());
    else shown.detail_text.clear();

    if (!copied.rate_text.empty() && samples_show_stall(view))
        shown.rate_text = text(job_lines::waiting_for_disk, language);

    shown.message = phase_message(view, copied, language, shown.summary_text);

    // Cancellation is tested before the saved failure because a job can carry both; what was saved
    // then follows the cancel sentence, and the note is left as copied.
    if (view.cancelled) {
        shown.message = text(copied.is_test ? job_lines::test_cancelled : job_lines::extraction_cancelled, language);
        if (view.saved_failure)
            shown.message = text_join_two(language, shown.message, saved_failure_message(view, language));
    } else if (view.saved_failure) {
        shown.message = saved_failure_message(view, language);
        shown.note_text = named_failure(view, *view.saved_failure, language);
    } else if (view.phase() == JobPhase::Failed) {
        shown.message = named_failure(view, shown.message, language);
    }

    // An outcome replaces whatever the phase gave. Begin resets both optionals, so a rerun does
    // not show an earlier result.
    if (view.restored) shown.message = restore_outcome_text(*view.restored, language);
    if (view.tested_entries)
        shown.message = text_test_passed(language, text_count(*view.tested_entries),
                                         format_thousands(*view.tested_entries));
    if (view.read_percent) shown.activity_text = text_reading_archive_percent(language, *view.read_percent);
    // The gauge's value is the percentage its text says.
    shown.activity_fraction = view.read_percent ? static_cast<float>(*view.read_percent) / 100.0f : -1.0f;
    if (!copied.size_text.empty() && view.progress_counts)
        shown.size_text = text_n_of_m(language, format_bytes(view.progress_counts->first),
                                      format_bytes(view.progress_counts->second));
    if (!copied.archive_remaining_text.empty() && view.archive_left)
        shown.archive_remaining_text = text_archive_remaining(language, format_bytes(*view.archive_left));
    if (!shown.rate_text.empty() && view.estimate)
        shown.rate_text = text_rate_remaining(language, format_bytes(view.estimate->rate),
                                              remaining_time_text(view.estimate->remaining_seconds, language));
    shown.batch_text = batch_line(view, language);
    return shown;
}

JobStatusView update_task_status(const JobView& view) { return update_task_status(view, current_ui_language()); }

// Collects the significant digits and the place of the decimal point, then builds the byte count
// in integers, so no floating-point rounding enters. "1.5" gives the digits 15 with one before the
// point; 1 + 0 + 9 = 10 digits are wanted, so zeros fill it up to 1,500,000,000.
ReservedBytes parse_reserved_gigabytes(std::string_view text) {
    while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
    if (text.empty()) return {true, 0};

    size_t at = 0;
    bool negative = false;
    if (text[at] == '+' || text[at] == '-') negative = text[at++] == '-';
    // The significant digits, and how many of them stand before the decimal point.
    std::string digits;
    int64_t before_point = 0;
    bool any_digit = false;
    bool seen_point = false;
    for (; at < text.size(); ++at) {
        const char c = text[at];
        if (is_digit(c)) {
            any_digit = true;
            // Leading zeros are not kept, but each one after the point moves the first digit
            // further right: "0.05" gives the digit 5 and before_point -1, hence 8 digits,
            // 50,000,000 bytes.
            if (digits.empty() && c == '0') {
                if (seen_point) --before_point;
                continue;
            }
            digits += c;
            if (!seen_point) ++before_point;
        } else if ((c == '.' || c == ',') && !seen_point) {
            // A second point or comma ends the number, so "1,000.5" is refused and "1,000" means
            // one gigabyte.
            seen_point = true;
        } else {
            break;
        }
    }
    if (!any_digit) return {false, 0};
    int64_t exponent = 0;
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        ++at;
        bool exponent_negative = false;
        if (at < text.size() && (text[at] == '+' || text[at] == '-')) exponent_negative = text[at++] == '-';
        if (at == text.size() || !is_digit(text[at])) return {false, 0};
        // The exponent stops growing once it reaches a million, so a long run of digits cannot
        // overflow it, while the rest is still consumed.
        for (; at < text.size() && is_digit(text[at]); ++at)
            if (exponent < 1'000'000) exponent = exponent * 10 + (text[at] - '0');
        if (exponent_negative) exponent = -exponent;
    }
    if (at != text.size()) return {false, 0};
    if (digits.empty()) return {true, 0};  // zero, whatever its sign
    if (negative) return {false, 0};

    // Bytes = the digits as an integer, cut after `whole` of them (gigabytes to bytes adds nine).
    const int64_t whole = before_point + exponent + 9;
    // The first kept digit lies below one byte, so the amount is cut to zero and stays valid.
    if (whole <= 0) return {true, 0};
    constexpr uint64_t max = std::numeric_limits<uint64_t>::max();
    // The first digit is not zero, so 21 digits are at least 10^20, above the 64-bit limit of
    // about 1.8 * 10^19. Twenty may fit, which the loop checks before each multiplication.
    if (whole > 20) return {false, max};
    uint64_t bytes = 0;
    for (int64_t i = 0; i < whole; ++i) {
        const uint64_t digit = i < static_cast<int64_t>(digits.size()) ? static_cast<uint64_t>(digits[i] - '0') : 0;
        if (bytes > (max - digit) / 10) return {false, max};
        bytes = bytes * 10 + digit;
    }
    // The count is returned even when this limit makes it invalid; malformed text gives 0 bytes
    // instead.
    return {bytes < 1'000'000'000'000'000, bytes};
}

}  // namespace vantrel::gui::jobs
