/*
 * Decides whether a journaled extraction may still keep its archive, and records that choice in
 * the journal.
 */
#include "core/engine/keep_archive.h"

#include "core/engine/stop_point.h"
#include "core/journal/journal_files.h"


namespace vantrel {

Status check_archive_keepable(const Journal& journal) {
    if (journal.keep || !journal_holds_commit(journal)) return ok_status();
    return error_msg_static(
        "this archive is partially extracted in place, so part of it is already removed and it cannot be kept. "
        "Resume without --keep-archive, or run restore first");
}

Status keep_archive_from_now(Journal& journal, const JournalPaths& paths) {
    VT_TRY(check_archive_keepable(journal));
    if (journal.keep) return ok_status();
    // Set before the format number is worked out, since that number can depend on it, and both
    // before the save, so the stored journal agrees with itself.
    journal.keep = true;
    // The oldest formats tell a kept archive by their number.
    journal.version = journal_format_for(journal);
    return save_journal(journal, paths);
}

}  // namespace vantrel
