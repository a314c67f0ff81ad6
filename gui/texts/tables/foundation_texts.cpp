/*
 * Builds the table of the shared texts from two lists, one of plain pairs and one of texts whose
 * wording depends on a number. Constant initialisation makes it usable from any other file's
 * start-up code, whatever the order.
 */
#include "gui/texts/tables/foundation_texts.h"

namespace vantrel::gui {

namespace {

using namespace foundation;

constexpr NamedText pairs[] = {
    archive_n_of_m, all_archives_completed, rate_remaining, required_available, archive_kind, n_of_m,
    insufficient_space, too_many_files, reading_archive_percent, file_exists_in, destination, turn_off_remove, in_remaining,
    archive_remaining, uncompressed, join_two, progress_discarded, archive_restored, replace_explanation_copy_lost,
    replace_explanation, all_extracted_kept, all_extracted_removed, select_destination_folder,
    restore_complete, restore_failed, restoring, test_complete, test_failed, testing, extraction_complete,
    extraction_failed, extraction_paused, insufficient_disk_space, extracting,
    use_system_language, file_manager_menu_option,
    close_when_done_option, remove_archive_option, verify_first_option,
    default_destination, no_folder_chosen, browse, settings_file,
    tab_general, tab_extraction, tab_integration, tab_advanced,
    replace_or_skip_title, cancel, keep_both, skip, replace, password_required, enter_password_for,
    incorrect_password, gauge_under_way,
    gigabytes, undo, redo, cut, copy, paste, select_all,
};

// Only the NamedPlural constants belong here; the arrays with their forms are reached through
// them. A text that is declared but left out of both lists can still be used from C++, but is not
// in the table.
constexpr NamedPlural plurals[] = {
    hours, minutes, seconds, entries, the_entries, items_selected, test_passed, next_files_same,
    archives_not_started, replaced_files_left, replaced_files_changed,
};

}  // namespace

constinit const TextTable foundation_texts{pairs, plurals};

}  // namespace vantrel::gui
