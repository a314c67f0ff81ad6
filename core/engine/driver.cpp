#include "core/engine/driver.h"

#include "core/archive/storage/archive_space.h"
#include "core/engine/batch.h"
#include "core/engine/entry_resume.h"
#include "core/engine/finishing.h"
#include "core/engine/format_bytes.h"
#include "core/engine/new_folders.h"
#include "core/engine/pool_threads.h"
#include "core/engine/output_file.h"
#include "core/engine/own_outputs.h"
#include "core/engine/replaced_files.h"
#include "core/engine/space_plan.h"
#include "core/engine/tar_stream_extract.h"
#include "core/journal/journal_files.h"
#include "core/out_of_memory.h"
#include "core/shown_text.h"
#include "platform/extract_fs.h"
#include "platform/fs.h"

#include <fmt/format.h>
#include <sched.h>

#include <limits>
#include <memory>

namespace vantrel {

namespace fs = std::filesystem;

namespace {

ExtractResult failed(EngineError error, StopPoint at) {
    return ExtractResult{at.restarts() ? before_first_commit(std::move(error)) : std::move(error), at};
}

bool pause_requested(const ExtractRequest& request) { return request.pause && request.pause->load() != 0; }

// What a run resumed from the journal would count as done, once the parts
// before `first` are committed: the bar of a resumed run starts there.
uint64_t saved_bytes(const ArchivePlan& plan, const Journal& journal, size_t first) {
    uint64_t left = 0;
    for (size_t k = first; k < plan.parts.size(); ++k) left += part_entry_bytes(plan.parts[k]);
    if (plan.resume && first < plan.parts.size() && plan.resume->unit == plan.parts[first].start)
        left = left > plan.resume->written ? left - plan.resume->written : 0;
    return journal.total_size > left ? journal.total_size - left : 0;
}

Status create_output_folder(const fs::path& output) {
    const std::string line = fmt::format("creating output folder {}", output.string());
    bool existed = VT_TRY_CONTEXT(platform::path_exists(output), line);
    VT_TRY_CONTEXT(platform::make_dirs(output), line);
    // Files committed later rely on the folder's own entry being on disk.
    if (!existed) VT_TRY_CONTEXT(platform::sync_parent(output), line);
    return {};
}

// Where the archive's index lists what earlier runs extracted, those outputs
// are checked before the last commit; without one, a destination gone since
// is the loss that can be seen, and going on would report it as extracted.
Status check_destination_kept(const ArchivePlan& plan, const Journal& journal, const fs::path& output) {
    const bool extracted_before = journal.committed_len < recorded_length(plan.volumes->list()) || journal.resume;
    if (journal.keep || !extracted_before || !plan.extracted.empty()) return {};
    if (VT_TRY(platform::path_exists(output))) return {};
    return format_error(
        "{} is missing, and the archive no longer holds the entries extracted into it before, so the rest of it was "
        "kept. Put the folder back and run the same command to complete the extraction, or run restore to turn the "
        "rest back into an archive of the entries not yet extracted. Nothing was modified",
        shown_path(output));
}

// Links, replaced files, folder attributes, then the archive and the journal files.
Result<std::optional<std::string>> end_of_run(ExtractRequest& request, const fs::path& output) {
    VT_TRY(replace_existing_files(request.journal, request.paths.journal, output));
    std::optional<std::string> warning = VT_TRY(apply_folder_attributes(request.journal, request.paths.folders, output));
    if (request.journal.keep) {
        VT_TRY(remove_journal_files(request.paths));
        return warning;
    }
    // The reader holds the set too; nothing else may.
    request.plan.reader.reset();
    if (request.plan.volumes.use_count() != 1) return error_msg_static("archive still in use at the end of extraction");
    VT_TRY(delete_volume_set(std::move(*request.plan.volumes)));
    request.plan.volumes.reset();
    VT_TRY(remove_journal_files(request.paths));
    return warning;
}

// Stops with `i` at the part that was not finished, so what lies before it is committed.
Result<StepEnd> run_parts(ExtractRequest& request, const fs::path& output, bool same_volume, size_t& i) {
    ArchivePlan& plan = request.plan;
    RunCosts costs;
    costs.disk = disk_units_at(output);
    for (const PartCost& cost : part_disk_costs(plan.parts, costs.disk)) {
        costs.parts.push_back(cost.at_most());
        costs.part_inodes.push_back(cost.inodes);
    }
    while (i < plan.parts.size()) {
        if (pause_requested(request)) return StepEnd::Paused;
        if (const TarStreamOpener* stream = plan.reader->as_tar_stream()) {
            StepEnd end = VT_TRY(extract_tar_stream(request, i, *stream, same_volume, output));
            if (end == StepEnd::Paused) return StepEnd::Paused;
            ++i;
            continue;
        }
        if (std::optional<StepEnd> alone = VT_TRY(extract_large_entry_if_due(request, costs, i, output, same_volume))) {
            if (*alone == StepEnd::Paused) return StepEnd::Paused;
            ++i;
            continue;
        }
        size_t next = i;
        StepEnd end = VT_TRY(extract_batch(request, costs, i, output, next));
        if (end == StepEnd::Paused) return StepEnd::Paused;
        i = next;
    }
    return StepEnd::Done;
}

}  // namespace

unsigned logical_processors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
    int count = CPU_COUNT(&set);
    return threads_within_limit(count > 0 ? static_cast<unsigned>(count) : 1);
}

std::string describe_part(const Part& part) {
    if (part.entries.size() == 1) return fmt::format("'{}'", part.entries.front().path.string());
    return fmt::format("the next block of {} files", part.entries.size());
}

std::string describe_batch(const std::vector<Part>& parts, size_t first, size_t end) {
    if (end - first == 1) return describe_part(parts[first]);
    size_t entries = 0;
    for (size_t k = first; k < end; ++k) entries += parts[k].entries.size();
    return fmt::format("the next block of {} files", entries);
}

Result<uint64_t> space_above_reserve(const ExtractRequest& request, const fs::path& output) {
    const uint64_t free = VT_TRY(available_space(output));
    return free > request.keep_free ? free - request.keep_free : 0;
}

Status ensure_space_for_next_part(const ExtractRequest& request, const fs::path& output, std::string_view what,
                                  uint64_t need, uint64_t capped, uint64_t probe_size) {
    const uint64_t available = VT_TRY(space_above_reserve(request, output));
    // The commit that follows writes the journal beside the old one.
    const DiskUnits disk = disk_units_at(output);
    const uint64_t room = batch_commit_room(request, disk, 0, 0);
    uint64_t n = round_up_to(need, disk.block);
    n = n > std::numeric_limits<uint64_t>::max() - room ? std::numeric_limits<uint64_t>::max() : n + room;
    const uint64_t cap = 2 * probe_size + release_need_slack;
    if (capped == 1 && n >= cap) n = cap;
    if (available >= n) return {};
    return no_space(fmt::format(
        "not enough disk space to continue: the next part of {} requires {} and {} is available ({} reserved).\n{} "
        "more is required. Progress is saved; free up space and resume the extraction.",
        what, format_bytes(n), format_bytes(available), format_bytes(request.keep_free), format_bytes(n - available)));
}

namespace {

// What a run has done so far, kept outside it: a stop, one for memory that
// ends the run anywhere included, tells from it what is kept.
struct RunProgress {
    uint64_t done_before = 0;
    size_t at = 0;  // the first part not committed
    std::shared_ptr<std::atomic<uint64_t>> written;
    // The journal's commit as the run found it, once taken.
    bool counting = false;
    uint64_t committed_len = 0;
    std::optional<Resume> resume;

    bool committed_by_run(const Journal& journal) const {
        return counting && (journal.committed_len != committed_len || journal.resume != resume || journal.done);
    }
    StopPoint stop_point(const ArchivePlan& plan, const Journal& journal) const {
        const uint64_t saved = saved_bytes(plan, journal, at);
        const uint64_t reached = done_before + (written ? written->load() : 0);
        return StopPoint{saved, reached > saved ? reached - saved : 0, journal_holds_commit(journal),
                         committed_by_run(journal)};
    }
};

ExtractResult run_in_place(ExtractRequest& request, RunProgress& progress, RunNewFolders& new_folders) {
    ArchivePlan& plan = request.plan;
    Journal& journal = request.journal;
    const fs::path output = journal.output;

    const StopPoint at_start = progress.stop_point(plan, journal);
    if (Status kept = check_destination_kept(plan, journal, output); !kept)
        return failed(std::move(kept).error(), at_start);
    // Only a run without a commit can be ended by a stop, and its folders with it.
    if (!at_start.committed) new_folders = {outermost_missing_folders(plan.parts, output), !request.job_begins};
    auto failed = [&](EngineError error, StopPoint at) {
        ExtractResult result = vantrel::failed(std::move(error), at);
        result.new_folders = std::move(new_folders);
        return result;
    };
    // A stop before anything is written or moved: a job this run began goes
    // with it (the folders on the way to the destination it made, then its
    // journal files), so that any command can follow.
    auto failed_untouched = [&](EngineError error) {
        const bool ends_job = request.job_begins && !at_start.committed;
        const std::set<fs::path> outermost(new_folders.outermost.begin(), new_folders.outermost.end());
        ExtractResult result = failed(std::move(error), at_start);
        if (!ends_job) return result;
        remove_empty_made_folders(platform::absolute_path(output), outermost);
        result.untouched = remove_journal_files(request.paths).ok();
        return result;
    };
    if (Status made = create_output_folder(output); !made) return failed_untouched(std::move(made).error());
    if (plan.selection && !journal.keep)
        return failed_untouched(error_msg_static(
            "only some entries are selected, which are extracted only while the archive is kept. Nothing was "
            "modified"));
    const bool same_volume = !journal.keep && on_same_volume(first_volume_path(*plan.volumes), output);
    if (journal.keep) plan.volumes->keeps_archive = true;

    // The caller set the user's files of a resumed run aside or refused; one
    // that appeared since is still never written over.
    if (plan.existing_outputs_own) {
        const std::vector<fs::path> users = user_files_at_outputs(plan, output);
        if (!users.empty()) return failed(foreign_file_error(output / users.front()), at_start);
    }
    if (journal.replace && !journal.replace->moved) {
        Status moved = move_existing_files_aside(plan.parts, output, journal, request.paths);
        if (!moved) return failed(std::move(moved).error(), at_start);
        plan.existing_outputs_own = true;
    }

    // A commit cuts the archive, moves the resume point or ends the journal.
    progress.committed_len = journal.committed_len;
    progress.resume = journal.resume;
    progress.counting = true;
    progress.written = std::make_shared<std::atomic<uint64_t>>(0);
    request.on_progress = [written = progress.written, inner = std::move(request.on_progress)](uint64_t bytes) {
        written->fetch_add(bytes, std::memory_order_relaxed);
        if (inner) inner(bytes);
    };
    // An allocation that fails anywhere in the run stops it like any error:
    // the journal holds what the last commit saved.
    Result<StepEnd> ran =
        in_memory(extract_to_do, [&] { return run_parts(request, output, same_volume, progress.at); });
    if (!ran) return failed(std::move(ran).error(), progress.stop_point(plan, journal));
    if (*ran == StepEnd::Paused) return ExtractResult{ExtractPaused{progress.stop_point(plan, journal)}};

    auto warning = in_memory("finish the extraction", [&] { return end_of_run(request, output); });
    if (!warning) return failed(std::move(warning).error(), progress.stop_point(plan, journal));
    return ExtractResult{ExtractCompleted{std::move(*warning)}};
}

}  // namespace

ExtractResult extract_in_place(ExtractRequest request) {
    // Made while memory is plentiful: a stop for memory is told, with what
    // the run had done, however little is left when it comes.
    EngineError memory_stop = out_of_memory(extract_to_do);
    RunProgress progress;
    progress.done_before = saved_bytes(request.plan, request.journal, 0);
    RunNewFolders new_folders;
    return in_memory_or([&] { return run_in_place(request, progress, new_folders); },
                        [&] {
                            ExtractResult result =
                                failed(std::move(memory_stop), progress.stop_point(request.plan, request.journal));
                            result.new_folders = std::move(new_folders);
                            return result;
                        });
}

}  // namespace vantrel
