// The texts the controllers compute themselves (status lines, summaries,
// titles), each for the given UI language. Count texts are the caller's
// formatted numbers and are what the text shows; a count only chooses the
// plural form (counts beyond 32 bits choose as 2147483647 does).
#pragma once

#include "gui/texts/text_pair.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace vantrel::gui {

std::string text_archive_n_of_m(UiLanguage language, std::int64_t number, std::int64_t total);
std::string text_all_archives_completed(UiLanguage language, std::int64_t count);
std::string text_rate_remaining(UiLanguage language, std::string_view rate, std::string_view remaining);
std::string text_required_available(UiLanguage language, std::string_view required, std::string_view available);
std::string text_archive_kind(UiLanguage language, std::string_view format_name);
std::string text_n_of_m(UiLanguage language, std::string_view part, std::string_view whole);
std::string text_insufficient_space(UiLanguage language, std::string_view missing);
std::string text_too_many_files(UiLanguage language, std::string_view room, std::string_view needed);
std::string text_reading_archive_percent(UiLanguage language, std::int64_t percent);
std::string text_file_exists_in(UiLanguage language, std::string_view file_name, std::string_view folder);
std::string text_destination(UiLanguage language, std::string_view folder);
std::string text_turn_off_remove(UiLanguage language, std::string_view reason);
std::string text_in_remaining(UiLanguage language, std::string_view part, std::string_view whole);
std::string text_archive_remaining(UiLanguage language, std::string_view size);
std::string text_uncompressed(UiLanguage language, std::string_view size);
std::string text_join_two(UiLanguage language, std::string_view first, std::string_view second);

std::string text_hours(UiLanguage language, std::int64_t count, std::string_view count_text);
std::string text_minutes(UiLanguage language, std::int64_t count, std::string_view count_text);
std::string text_seconds(UiLanguage language, std::int64_t count, std::string_view count_text);
std::string text_entries(UiLanguage language, std::string_view count_text, std::int64_t count);
std::string text_the_entries(UiLanguage language, std::int64_t count, std::string_view count_text);
std::string text_items_selected(UiLanguage language, std::string_view count_text, std::int64_t count);
std::string text_test_passed(UiLanguage language, std::int64_t count, std::string_view count_text);
// Empty for a count of 0.
std::string text_next_files_same(UiLanguage language, std::int64_t count, std::string_view count_text);
// The third number is the count.
std::string text_archives_not_started(UiLanguage language, std::int64_t number, std::int64_t total,
                                      std::int64_t not_started);
std::string text_replaced_files_left(UiLanguage language, std::int64_t count, std::string_view count_text,
                                     std::string_view folder);
// The user's files that stay aside because the file at their path was changed: `names` joined, then the folder.
std::string text_replaced_files_changed(UiLanguage language, std::int64_t count, std::string_view names,
                                        std::string_view folder);

// Discarded: the folder only; restored: `remaining_entries` (a text_the_entries
// result) and the folder.
std::string text_progress_discarded(UiLanguage language, bool discarded, std::string_view remaining_entries,
                                    std::string_view folder);
std::string text_replace_explanation(UiLanguage language, bool archive_copy_lost);

// A job's status title. Phases: 5 paused, 6 finished, 7 failed or stopped,
// 8 not enough disk space, anything else running. Restore wins over test.
std::string task_status_text(UiLanguage language, int phase, bool test, bool restore, std::string_view archive_name);

std::string text_all_extracted_kept(UiLanguage language);
std::string text_all_extracted_removed(UiLanguage language);
std::string text_select_destination_folder(UiLanguage language);

// The main window's context-menu option label (the file manager's menu on Linux).
std::string text_file_manager_menu_option(UiLanguage language);

}  // namespace vantrel::gui
