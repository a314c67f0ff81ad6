#include "core/engine/damage_way_out.h"

#include "core/archive/unsafe_path.h"
#include "core/engine/archive_plan.h"
#include "core/engine/new_folders.h"
#include "core/engine/output_file.h"
#include "core/engine/replaced_files.h"
#include "core/engine/restore.h"
#include "core/engine/resume_plan.h"
#include "core/journal/folders_file.h"
#include "core/journal/journal_files.h"
#include "core/session/outputs_record.h"
#include "core/session/session.h"
#include "platform/fs.h"

#include <algorithm>
#include <memory>
#include <set>

namespace vantrel {

namespace {

namespace fs = std::filesystem;

bool present(const fs::path& path) { return platform::lstat_path(path).ok(); }

bool regular_file(const fs::path& path) {
    auto stat = platform::lstat_path(path);
    return stat && S_ISREG(stat->st_mode);
}

bool empty_folder(const fs::path& path) {
    auto stat = platform::lstat_path(path);
    std::error_code failed;
    return stat && S_ISDIR(stat->st_mode) && fs::is_empty(path, failed) && !failed;
}

uint64_t entry_count(const std::vector<Part>& parts) {
    uint64_t count = 0;
    for (const Part& part : parts) count += part.entries.size();
    return count;
}

bool listed(const std::vector<std::string>& paths, const fs::path& path) {
    for (const std::string& p : paths)
        if (fs::path(p) == path) return true;
    return false;
}

// Without a plan (a stream that changed cannot be planned again to name its
// entries), the one working file the journal names: that of the entry its
// resume point lies in. Any other file under a working name may be another
// extraction's, so none is named for deletion on a guess.
std::vector<fs::path> working_file_at_resume_point(const Journal& journal) {
    if (journal.output.empty() || !journal.resume || !journal.resume->stream) return {};
    const auto* file = std::get_if<TarAt::File>(&journal.resume->stream->at.value);
    if (!file || file->path.empty() || is_unsafe_path(file->path)) return {};
    const fs::path working = working_path_of(journal.output / fs::path(file->path));
    if (!regular_file(working)) return {};
    return {working};
}

// The journal files still there (those a crash left under their aside names
// too), the outputs record, and the working files of entries not yet
// extracted: those of the plan's entries, or without a plan (`parts` none)
// the one the journal names.
std::vector<fs::path> job_files(const JournalPaths& paths, const Journal& journal, const std::vector<Part>* parts) {
    std::vector<fs::path> files;
    if (!parts) {
        files = working_file_at_resume_point(journal);
    } else {
        for (const Part& part : *parts)
            for (const PlanEntry& entry : part.entries)
                if (entry.kind.is_file() && regular_file(working_path_of(journal.output / entry.path)))
                    files.push_back(working_path_of(journal.output / entry.path));
    }
    for (const fs::path& path : {paths.journal, paths.tail, paths.folders})
        if (present(path)) files.push_back(path);
    if (paths.marker && present(*paths.marker) && is_split_zip_marker(*paths.marker)) files.push_back(*paths.marker);
    for (fs::path& aside : aside_files_present(paths)) files.push_back(std::move(aside));
    // The record of the destination this computer chose for the archive.
    if (std::optional<LoadedRecord> record = load_output_record(paths.archive)) files.push_back(record->file);
    return files;
}

Result<ArchivePlan> plan_of(const LoadedJournal& loaded) {
    return plan_resume_from_journal(loaded.journal, loaded.tail, ArchiveUse::Read, std::nullopt,
                                    std::make_shared<ReadProgress>());
}

// The user's files still in the job's replaced folder, by their paths in it.
std::vector<fs::path> replaced_files_left(const fs::path& destination) {
    const fs::path folder = replaced_folder_path(destination);
    std::vector<fs::path> files;
    if (!present(folder) || !collect_files_recursive(folder, folder, files).ok()) return {};
    return files;
}

// The files of the parts not committed that passed their check and got their
// final names: they are the user's now, and nothing that ends the job removes them.
uint64_t checked_files(const Journal& journal, const std::vector<Part>& parts) {
    uint64_t count = 0;
    for (const Part& part : parts)
        for (const PlanEntry& entry : part.entries)
            if (entry.kind.is_file() && regular_file(journal.output / fs::path(entry.path))) ++count;
    return count;
}

// Of the user's files still aside, those restore puts back over a file of the archive's.
uint64_t put_back_over(const fs::path& destination, const std::vector<fs::path>& replaced) {
    uint64_t count = 0;
    for (const fs::path& relative : replaced) {
        auto stat = platform::lstat_path(destination / relative);
        if (stat && !S_ISDIR(stat->st_mode) && !first_link_ancestor(destination, relative)) ++count;
    }
    return count;
}

// No run can go on, and the user ends the job by hand (or by restore where the
// archive was kept whole): the user's files the job moved aside go back
// wherever their paths are free, the journal saying first that they are no
// longer aside; the rest stay where they are, named.
JobRemains ended_by_hand(const JournalPaths& paths, bool restore_ends_it) {
    Result<LoadedJournal> loaded = load_journal(paths);
    if (!loaded) return JobRemains{{}, 0, 0, job_files(paths, Journal{}, nullptr)};
    Journal& journal = loaded->journal;
    JobRemains remains{journal.output, 0, 0, {}};
    std::vector<Part> parts;
    bool planned = false;
    if (Result<ArchivePlan> plan = plan_of(*loaded)) {
        planned = true;
        const uint64_t checked = checked_files(journal, plan->parts);
        const uint64_t remaining = entry_count(plan->parts);
        remains.extracted = entry_count(plan->extracted) + checked;
        remains.left = remaining > checked ? remaining - checked : 0;
        parts = std::move(plan->parts);
    }
    // What cannot go back is named below, whatever stopped it.
    (void)put_back_replaced_files(journal, paths.journal, never_replace);
    remains.replaced = replaced_files_left(journal.output);
    if (restore_ends_it) remains.replaced_over = put_back_over(journal.output, remains.replaced);
    remains.leftovers = job_files(paths, journal, planned ? &parts : nullptr);
    return remains;
}

bool keeps_archive(const JournalPaths& paths) {
    Result<LoadedJournal> loaded = load_journal(paths);
    return loaded && loaded->journal.keep;
}

// The files of the plan this extraction gave their final names: not the ones
// the user kept, nor those whose own file comes back from the replaced folder.
uint64_t files_extracted(const Journal& journal, const std::vector<Part>& parts) {
    const fs::path replaced = replaced_folder_path(journal.output);
    uint64_t count = 0;
    for (const Part& part : parts)
        for (const PlanEntry& entry : part.entries) {
            const fs::path relative = entry.path;
            if (!entry.kind.is_file() || !regular_file(journal.output / relative)) continue;
            if (journal.replace && (listed(journal.replace->keep, relative) || listed(journal.replace->both, relative) ||
                                    present(replaced / relative)))
                continue;
            ++count;
        }
    return count;
}

// The folders the journal's folders file records: each was missing when the
// extraction was prepared, so an earlier run of it made the ones there now.
std::set<fs::path> recorded_new_folders(const Journal& journal, const JournalPaths& paths) {
    std::set<fs::path> folders;
    if (!journal.folders) return folders;
    Result<std::vector<Folder>> read = read_folders_file(paths.folders, journal.folders->count, journal.folders->crc);
    if (read)
        for (const Folder& folder : *read)
            folders.insert(platform::absolute_path(journal.output) / fs::path(folder.path));
    return folders;
}

// With nothing extracted, the empty folders the job made go too, deepest
// first: those on the plan's paths and on the way to the destination that were
// missing when the run began, or that the folders file (`recorded`, read
// before the journal files went) records. A folder that was there before stays,
// empty or not; the empty ones that an earlier run may have made are returned.
std::vector<fs::path> remove_new_folders(const Journal& journal, const std::vector<Part>& parts,
                                         const RunNewFolders& new_folders, const std::set<fs::path>& recorded) {
    const fs::path output = platform::absolute_path(journal.output);
    const std::set<fs::path> outermost(new_folders.outermost.begin(), new_folders.outermost.end());
    std::set<fs::path> folders;
    for (const Part& part : parts)
        for (const PlanEntry& entry : part.entries) {
            fs::path relative = entry.path;
            if (!entry.kind.is_folder()) relative = relative.parent_path();
            for (; !relative.empty(); relative = relative.parent_path()) folders.insert(output / relative);
        }
    folders.insert(output);
    for (fs::path at = output; below_missing_folder(at, outermost); at = at.parent_path()) {
        folders.insert(at);
        if (!at.has_relative_path()) break;
    }
    std::vector<fs::path> kept;
    // Lexical order puts a folder before what lies in it.
    for (auto it = folders.rbegin(); it != folders.rend(); ++it) {
        if (below_missing_folder(*it, outermost) || recorded.contains(*it)) {
            std::error_code ignored;
            fs::remove(*it, ignored);  // fails on a folder that is not empty
        } else if (new_folders.after_earlier_run && empty_folder(*it)) {
            kept.push_back(*it);
        }
    }
    std::sort(kept.begin(), kept.end());
    return kept;
}

// Nothing was committed: the archive is whole, so the job ends here and
// keeps what it extracted, each file checked before it got its name.
JobRemains end_unsaved_job(const JournalPaths& paths, const RunNewFolders& new_folders) {
    Result<LoadedJournal> loaded = load_journal(paths);
    if (!loaded) return JobRemains{{}, 0, 0, job_files(paths, Journal{}, nullptr)};
    Journal& journal = loaded->journal;
    JobRemains remains{journal.output, 0, 0, {}};
    std::vector<Part> parts;
    bool planned = false;
    if (Result<ArchivePlan> plan = plan_of(*loaded)) {
        parts = std::move(plan->parts);
        planned = true;
    }
    remains.extracted = files_extracted(journal, parts);
    // The archive holds every entry, so the user's files go back over its copies.
    Result<uint64_t> put_back = put_back_replaced_files(journal, paths.journal, always_replace);
    remains.replaced = replaced_files_left(journal.output);
    // Where one could not go back, the archive's copy stays at its path.
    remains.extracted += put_back_over(journal.output, remains.replaced);
    remains.left = entry_count(parts) > remains.extracted ? entry_count(parts) - remains.extracted : 0;
    // Read while the folders file is still there.
    const std::set<fs::path> recorded = recorded_new_folders(journal, paths);
    // A file of the user's still aside keeps the journal that knows where it belongs.
    if (!put_back || !remains.replaced.empty() || !remove_journal_files(paths).ok())
        remains.leftovers = job_files(paths, journal, planned ? &parts : nullptr);
    else if (remains.extracted == 0)
        remains.folders_kept = remove_new_folders(journal, parts, new_folders, recorded);
    return remains;
}

}  // namespace

bool restore_accepts(const JournalPaths& paths) {
    Result<LoadedJournal> loaded = load_journal(paths);
    if (!loaded || loaded->journal.parts.empty()) return false;
    return loaded->journal.keep || check_restorable(loaded->journal, paths.archive).ok();
}

std::optional<DamagedAt> settle_damage_stop(const EngineError& error, const StopPoint& stop, const JournalPaths& paths,
                                            const RunNewFolders& new_folders) {
    // Only damage reads the journal: any other stop, one for memory above all, is told without it.
    if (!error.chain_has(ErrorKind::Damaged)) return std::nullopt;
    std::optional<DamagedAt> damage = stop_damage(error, stop, stream_front_released(paths));
    if (!damage) return damage;
    if (damage->advice == DamageAdvice::AsItWas && present(paths.journal)) {
        damage->remains = end_unsaved_job(paths, new_folders);
    } else if (damage->advice == DamageAdvice::Restore && keeps_archive(paths)) {
        // Restore only discards the progress there: the archive was never cut.
        damage->advice = DamageAdvice::Kept;
        damage->remains = ended_by_hand(paths, true);
    } else if (damage->advice == DamageAdvice::Restore && !restore_accepts(paths)) {
        damage->advice = DamageAdvice::Stranded;
        damage->remains = ended_by_hand(paths, false);
    } else if (damage->advice == DamageAdvice::ChangedReleased) {
        // Neither restore nor a rerun goes on here either: the files that end the job are named.
        damage->remains = ended_by_hand(paths, false);
    }
    return damage;
}

std::optional<DamagedAt> settle_resume_planning_damage(const EngineError& error, const JournalPaths& paths) {
    if (!error.chain_has(ErrorKind::Damaged) || !stream_front_released(paths)) return std::nullopt;
    // Nothing was written since the journal's point, which holds progress.
    return settle_damage_stop(error, StopPoint{0, 0, true}, paths, {});
}

}  // namespace vantrel
