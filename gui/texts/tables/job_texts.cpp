/*
 * Gathers the job status texts, which the header defines as separate constants, into two arrays
 * and exposes them as one table, with plain texts kept apart from those that vary with a count.
 */
#include "gui/texts/tables/job_texts.h"

namespace vantrel::gui {

namespace {

using namespace job_lines;

// The size follows from the list, so a text defined in the header but not listed here still
// compiles and is simply absent from the table.
constexpr NamedText pairs[] = {
    checking_disk_space, waiting_for_disk, less_than_5_seconds, verifying_every_entry, converting_back,
    verifying_before_extracting, progress_saved_resume_later, paused_part_saved, paused_entries_saved,
    paused_nothing_saved, damaged_restore, damaged_as_it_was, changed_kept, changed_released, changed_unchecked,
    damaged_ended_files_kept, damaged_ended_nothing_extracted, end_by_deleting, end_with_archive_by_deleting, damaged_stranded,
    damaged_kept, entry_and_entries_after, list_last_joint, progress_saved_resumable,
    selected_extracted_kept, extraction_cancelled, test_cancelled, no_entries_remaining, extraction_cancelled_title,
    test_cancelled_title, cannot_extract_archive, cannot_test_archive, cannot_restore_archive,
    stopped_starts_again, extraction_finished_kept, progress_discarded_nothing_left,
    archive_restored_nothing_left, written_again, kept_read_only, all_extracted_kept_read_only,
};
constexpr NamedPlural plurals[] = {replaced_kept, damaged_ended_folders_stay};

}  // namespace

const TextTable job_texts{pairs, plurals};

}  // namespace vantrel::gui
