/*
 * Turns a journal back into a plan that extraction can go on with. The recorded volumes are opened
 * as one set and measured, and only a set of acceptable length is handed to the format code. The
 * resulting plan is then cut to the journal's selection and given its case records and resume
 * point. Journal records that contradict each other or the plan end in an error.
 */
#include "core/engine/resume_plan.h"

#include "core/archive/classifier.h"
#include "core/archive/storage/archive_space.h"
#include "core/engine/selection.h"

#include <fmt/format.h>

#include <utility>
#include <vector>

namespace vantrel {
namespace {

namespace fs = std::filesystem;

std::vector<std::pair<fs::path, uint64_t>> listed_parts(const Journal& journal) {
    std::vector<std::pair<fs::path, uint64_t>> parts;
    parts.reserve(journal.parts.size());
    for (const JournalPart& part : journal.parts) parts.emplace_back(part.path, part.size);
    return parts;
}

// Compares what is on disk with what the journal says Vantrel left, and
// completes a cut that a crash interrupted.
Status check_archive_length(VolumeSet& set, const Journal& journal, ArchiveUse use, const std::string& first) {
    // The sum of the sizes the journal recorded, against what the volumes measure now.
    const uint64_t total = recorded_length(set.list());
    const uint64_t current = VT_TRY(measure_volume_set(set));
    // A kept archive is never cut, so its length must match exactly; one byte more or less is
    // refused.
    if (journal.keep) {
        set.keeps_archive = true;
        if (current != total)
            return format_error(
                "{} has changed since the extraction started. Put the original archive back to resume, or run "
                "restore to discard the progress",
                first);
    }
    // With 600 bytes committed, 500 on disk is an error whatever the use, since data still to be
    // extracted would be missing.
    if (current < journal.committed_len) {
        EngineError shorter = format_error("{} is shorter than Vantrel left it and will not be modified", first);
        // A stream whose front is released holds what is left of its data nowhere
        // else: like damage found on resume, the job can only be ended.
        if (!journal.keep && journal.resume && journal.resume->stream) return damaged(std::move(shorter));
        return shorter;
    }
    // With 600 committed and 1000 on disk, the cut was still due and is made now. Other uses leave
    // the longer archive as it is.
    if (!journal.keep && current > journal.committed_len && use == ArchiveUse::Extract)
        VT_TRY(truncate_volume_set(set, journal.committed_len));
    return ok_status();
}

}  // namespace

Result<ArchivePlan> plan_resume_from_journal(const Journal& journal, std::shared_ptr<const SavedTail> saved_tail,
                                             ArchiveUse use, const std::optional<std::string>& password,
                                             std::shared_ptr<ReadProgress> progress) {
    // Has to come before the set is opened, because the use decides how the volumes are opened.
    if (journal.keep && use == ArchiveUse::Extract) use = ArchiveUse::ExtractKept;
    auto set = std::make_shared<VolumeSet>(VT_TRY(volume_set_from_parts(listed_parts(journal), use)));
    // Copied out as text because the set is moved into the layout check below, while later errors
    // still name the volume.
    const std::string first = first_volume_path(*set).string();
    set->use_progress(progress ? std::move(progress) : std::make_shared<ReadProgress>(), recorded_length(set->list()));
    // Bytes beyond the committed length are extracted and may be gone already.
    set->set_committed_len(journal.committed_len);

    // Runs before the archive is opened, so the format code sees the set after any pending cut.
    VT_TRY(check_archive_length(*set, journal, use, first));

    OpenHints hints;
    hints.format = journal.format;
    hints.saved_tail = std::move(saved_tail);
    hints.resume = journal.resume;
    // If both flags are set, the host bytes rule wins.
    hints.zip_names = journal.host_zip_names   ? ZipNameRule::HostBytes
                      : journal.unix_zip_names ? ZipNameRule::Unix
                                               : ZipNameRule::FlagOnly;
    OpenedArchive opened = VT_TRY(open_archive_plan(set, hints, password));
    ArchivePlan plan = VT_TRY(check_archive_layout(std::move(set), std::move(opened), journal.committed_len));

    if (journal.only) {
        if (journal.resume)
            return format_error(
                "the journal of {} records a partially extracted file in an extraction of selected entries, which "
                "never has one. The archive will not be modified",
                first);
        apply_selection(plan, std::vector<fs::path>(journal.only->begin(), journal.only->end()));
    }

    // False only while a replace record exists whose moves are not finished: files found at the
    // output paths may then still be the user's.
    plan.existing_outputs_own = !journal.replace || journal.replace->moved;
    plan.case_state.case_folders.assign(journal.case_folders.begin(), journal.case_folders.end());
    plan.case_state.case_beyond_ascii = journal.case_beyond_ascii;

    // Parts stand in descending archive order and are extracted from the front, so a half-written
    // file can only belong to the first one. No selection has removed parts here, as that
    // combination was refused above.
    if (journal.resume) {
        if (plan.parts.empty() || plan.parts.front().start != journal.resume->unit)
            return format_error(
                "the journal of {} records a partially extracted file that is not the next one in the archive. The "
                "archive will not be modified",
                first);
        plan.resume = journal.resume;
    }
    return plan;
}

}  // namespace vantrel
