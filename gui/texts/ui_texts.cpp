/*
 * Builds finished strings from the text constants of the foundation table. The text functions
 * convert their arguments to std::string in a fixed order and pass them to pair or plural, which
 * call the translate functions; task_status_text first chooses a text by job kind and phase. No
 * state is kept and the current language is not read here: the caller passes the language with
 * each call.
 */
#include "gui/texts/ui_texts.h"

#include "gui/texts/tables/foundation_texts.h"
#include "gui/texts/translate.h"

#include <algorithm>
#include <limits>

namespace vantrel::gui {

namespace {

using namespace foundation;

// Clamps before narrowing: 4294967297 cast straight to 32 bits would become 1 and pick the English
// singular, while the clamped 2147483647 picks the plural.
std::int32_t form_count(std::int64_t count) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(count, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

// The default empty list lets this serve texts without arguments too.
std::string pair(const NamedText& text, UiLanguage language, std::initializer_list<std::string> args = {}) {
    return translate_pair(text.pair, language, args);
}

// The form is chosen by the narrowed count, and a "{n}" in the text would show that narrowed
// value; args carry the caller's own formatting.
std::string plural(const NamedPlural& text, UiLanguage language, std::int64_t count,
                   std::initializer_list<std::string> args) {
    return translate_plural(text.plural, language, args, form_count(count));
}

// The string constructor that takes a string_view is explicit, so a view cannot go into the
// argument lists without this.
std::string str(std::string_view text) {
    return std::string(text);
}

}  // namespace

std::string text_archive_n_of_m(UiLanguage language, std::int64_t number, std::int64_t total) {
    return pair(archive_n_of_m, language, {std::to_string(number), std::to_string(total)});
}

// A pair, not a plural: the wording is the same for 1 archive and for 5, only the number changes.
std::string text_all_archives_completed(UiLanguage language, std::int64_t count) {
    return pair(all_archives_completed, language, {std::to_string(count)});
}

std::string text_rate_remaining(UiLanguage language, std::string_view rate, std::string_view remaining) {
    return pair(rate_remaining, language, {str(rate), str(remaining)});
}

std::string text_required_available(UiLanguage language, std::string_view required, std::string_view available) {
    return pair(required_available, language, {str(required), str(available)});
}

std::string text_archive_kind(UiLanguage language, std::string_view format_name) {
    return pair(archive_kind, language, {str(format_name)});
}

std::string text_n_of_m(UiLanguage language, std::string_view part, std::string_view whole) {
    return pair(n_of_m, language, {str(part), str(whole)});
}

std::string text_insufficient_space(UiLanguage language, std::string_view missing) {
    return pair(insufficient_space, language, {str(missing)});
}

std::string text_too_many_files(UiLanguage language, std::string_view room, std::string_view needed) {
    return pair(too_many_files, language, {str(room), str(needed)});
}

// The number is written as given; nothing here limits it to 0 to 100.
std::string text_reading_archive_percent(UiLanguage language, std::int64_t percent) {
    return pair(reading_archive_percent, language, {std::to_string(percent)});
}

std::string text_file_exists_in(UiLanguage language, std::string_view file_name, std::string_view folder) {
    return pair(file_exists_in, language, {str(file_name), str(folder)});
}

std::string text_destination(UiLanguage language, std::string_view folder) {
    return pair(destination, language, {str(folder)});
}

std::string text_turn_off_remove(UiLanguage language, std::string_view reason) {
    return pair(turn_off_remove, language, {str(reason)});
}

std::string text_in_remaining(UiLanguage language, std::string_view part, std::string_view whole) {
    return pair(in_remaining, language, {str(part), str(whole)});
}

std::string text_archive_remaining(UiLanguage language, std::string_view size) {
    return pair(archive_remaining, language, {str(size)});
}

std::string text_uncompressed(UiLanguage language, std::string_view size) {
    return pair(uncompressed, language, {str(size)});
}

std::string text_join_two(UiLanguage language, std::string_view first, std::string_view second) {
    return pair(join_two, language, {str(first), str(second)});
}

// In English a count of 1 asks for form 0 and 1200 for form 1, while "1,200" is what gets filled
// in. Nothing compares the two, so the caller must pass the same number in both.
std::string text_hours(UiLanguage language, std::int64_t count, std::string_view count_text) {
    return plural(hours, language, count, {str(count_text)});
}

std::string text_minutes(UiLanguage language, std::int64_t count, std::string_view count_text) {
    return plural(minutes, language, count, {str(count_text)});
}

std::string text_seconds(UiLanguage language, std::int64_t count, std::string_view count_text) {
    return plural(seconds, language, count, {str(count_text)});
}

// count_text comes before count here and in text_items_selected, the reverse of text_the_entries.
std::string text_entries(UiLanguage language, std::string_view count_text, std::int64_t count) {
    return plural(entries, language, count, {str(count_text)});
}

std::string text_the_entries(UiLanguage language, std::int64_t count, std::string_view count_text) {
    return plural(the_entries, language, count, {str(count_text)});
}

std::string text_items_selected(UiLanguage language, std::string_view count_text, std::int64_t count) {
    return plural(items_selected, language, count, {str(count_text)});
}

std::string text_test_passed(UiLanguage language, std::int64_t count, std::string_view count_text) {
    return plural(test_passed, language, count, {str(count_text)});
}

std::string text_next_files_same(UiLanguage language, std::int64_t count, std::string_view count_text) {
    // Zero has no form of its own: the English rule would give it the plural, so it is caught
    // before the lookup.
    if (count == 0) return {};
    return plural(next_files_same, language, count, {str(count_text)});
}

std::string text_archives_not_started(UiLanguage language, std::int64_t number, std::int64_t total,
                                      std::int64_t not_started) {
    // not_started chooses the form, not total: number 3, total 4 and not_started 1 ask for English
    // form 0.
    return plural(archives_not_started, language, not_started,
                  {std::to_string(number), std::to_string(total), std::to_string(not_started)});
}

std::string text_replaced_files_left(UiLanguage language, std::int64_t count, std::string_view count_text,
                                     std::string_view folder) {
    return plural(replaced_files_left, language, count, {str(count_text), str(folder)});
}

// The count is not among the arguments; it only suits the wording to the number of names.
std::string text_replaced_files_changed(UiLanguage language, std::int64_t count, std::string_view names,
                                        std::string_view folder) {
    return plural(replaced_files_changed, language, count, {str(names), str(folder)});
}

std::string text_progress_discarded(UiLanguage language, bool discarded, std::string_view remaining_entries,
                                    std::string_view folder) {
    // remaining_entries is ignored on this path, and the folder is the first argument here but the
    // second in the text below.
    if (discarded) return pair(progress_discarded, language, {str(folder)});
    return pair(archive_restored, language, {str(remaining_entries), str(folder)});
}

std::string text_replace_explanation(UiLanguage language, bool archive_copy_lost) {
    return pair(archive_copy_lost ? replace_explanation_copy_lost : replace_explanation, language);
}

std::string task_status_text(UiLanguage language, int phase, bool test, bool restore, std::string_view archive_name) {
    constexpr int paused = 5, finished = 6, failed = 7, no_space = 8;
    // The strings behind an initializer_list live as long as the list object they initialise, so
    // name stays valid until the function returns, and the copies passed to pair share them.
    const std::initializer_list<std::string> name{str(archive_name)};
    // Restore and test have no title of their own for paused or no_space: phases 5 and 8 show the
    // running title with the archive name.
    if (restore) {
        if (phase == finished) return pair(restore_complete, language);
        if (phase == failed) return pair(restore_failed, language);
        return pair(restoring, language, name);
    }
    if (test) {
        if (phase == finished) return pair(test_complete, language);
        if (phase == failed) return pair(test_failed, language);
        return pair(testing, language, name);
    }
    switch (phase) {
    case finished: return pair(extraction_complete, language);
    case failed: return pair(extraction_failed, language);
    case paused: return pair(extraction_paused, language);
    case no_space: return pair(insufficient_disk_space, language);
    // Among the extraction titles only the running one is given the archive name.
    default: return pair(extracting, language, name);
    }
}

// This and the functions below pass no arguments, so a {} added to their texts would have no value
// to fill it.
std::string text_all_extracted_kept(UiLanguage language) {
    return pair(all_extracted_kept, language);
}

std::string text_all_extracted_removed(UiLanguage language) {
    return pair(all_extracted_removed, language);
}

std::string text_select_destination_folder(UiLanguage language) {
    return pair(select_destination_folder, language);
}

std::string text_file_manager_menu_option(UiLanguage language) {
    return pair(file_manager_menu_option, language);
}

}  // namespace vantrel::gui
