/*
 * Lists the constants of its header in one array and publishes them as a table without plurals; a
 * constant left out of the array still compiles, but find_text does not see it.
 */
#include "gui/texts/tables/task_window_texts.h"

namespace vantrel::gui {

namespace {

using namespace task_window_lines;

constexpr NamedText pairs[] = {
    restore_archive, back, close, pause, pausing, resume, check_again, retry, extract_without_reserve,
    extract_with_reserve, open_folder, open_folder_failed, open_folder_refused, reserve_note, reserve_note_lower, reserve_note_none, sufficient_disk_space,
    removing_needs_only, reserve_stands_in_the_way, lower_reserve_to, keep_also_fits, solid_block_dominates, destination_other_drive, drive_no_release, ok,
    password_placeholder,
};

}  // namespace

const TextTable task_window_texts{pairs, {}};

}  // namespace vantrel::gui
