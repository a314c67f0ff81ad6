/*
 * Turns a plan and the user's answers into a journal on disk. The refusals run first and return
 * before anything is written; then the outputs record is written, a JournalStart is filled from
 * the plan, and the journal files are created from it. The destination serves the checks, the
 * outputs record and the folder records before it is moved into the JournalStart, so none of those
 * steps can come after the move.
 */
#include "core/folders/start_extraction.h"

#include "core/engine/case_rules.h"
#include "core/engine/destination.h"
#include "core/engine/file_time.h"
#include "core/engine/output_file.h"
#include "core/engine/space_plan.h"
#include "core/journal/journal_files.h"
#include "core/session/outputs_record.h"
#include "core/sfv/sfv_verify.h"
#include "platform/fs.h"

#include <fmt/format.h>

#include <algorithm>
#include <limits>
#include <map>

namespace vantrel {

namespace fs = std::filesystem;

namespace {

// `existing` must not be empty, since its first path is shown in full. The rest are only counted:
// three paths give "<first> and 2 other files already exist".
EngineError refuse_existing_files(const std::vector<fs::path>& existing, const fs::path& destination) {
    const std::string first = (destination / existing.front()).string();
    std::string inner;
    if (existing.size() == 1) {
        inner = fmt::format("{} already exists", first);
    } else {
        const size_t others = existing.size() - 1;
        inner = fmt::format("{} and {} other {} already exist", first, others, others == 1 ? "file" : "files");
    }
    return format_error(
        "{}. Existing files are only replaced when that is requested. Move the files or choose another "
        "destination. Nothing was modified",
        inner);
}

// A selection is accepted only with `keep`; a whole archive without `keep` must have nothing that
// blocks extracting it in place. The flag is only raised here, so without `keep` it stays as the
// volume set had it.
Status settle_keeping(ArchivePlan& plan, bool keep) {
    if (plan.selection) {
        if (!keep)
            return error_msg_static(
                "only some entries are selected, and those are extracted only while the archive is kept. Nothing "
                "was modified");
        plan.volumes->keeps_archive = true;
        return {};
    }
    if (keep) {
        plan.volumes->keeps_archive = true;
        return {};
    }
    if (auto reason = in_place_blocker(plan)) return format_error("{}. It can be extracted while keeping the archive", *reason);
    return {};
}

// Best effort: a later resume without it asks for the destination again.
void write_outputs_record(const JournalPaths& paths, const fs::path& destination) {
    if (!output_record_path(paths.archive)) return;
    (void)write_output_record(Record{paths.archive, destination});
}

// The sum stops at the largest uint64_t, so huge entry sizes cannot wrap round to a small total.
uint64_t total_entry_bytes(const ArchivePlan& plan) {
    uint64_t total = 0;
    for (const Part& part : plan.parts) {
        for (const PlanEntry& entry : part.entries)
            total = entry.size > std::numeric_limits<uint64_t>::max() - total ? std::numeric_limits<uint64_t>::max()
                                                                              : total + entry.size;
    }
    // On a resume only the rest counts: 100 bytes with 30 written gives 70, and more written than
    // the total gives 0, not an underflow.
    const uint64_t written = plan.resume ? plan.resume->written : 0;
    return total > written ? total - written : 0;
}

}  // namespace

std::vector<Folder> new_folder_records(const ArchivePlan& plan, const fs::path& destination) {
    // Pointers are sorted so that the plan keeps its own order; parts with equal starts stay as
    // the plan lists them.
    std::vector<const Part*> ordered;
    for (const Part& part : plan.parts) ordered.push_back(&part);
    std::stable_sort(ordered.begin(), ordered.end(), [](const Part* a, const Part* b) { return a->start < b->start; });

    std::vector<Folder> folders;
    std::map<std::string, size_t> position;
    for (const Part* part : ordered) {
        for (const PlanEntry& entry : part->entries) {
            if (!entry.kind.is_folder() || (!entry.mode && !entry.mtime)) continue;
            // A folder that is already there keeps its own attributes.
            auto st = platform::lstat_path(destination / entry.path);
            // Only a confirmed absence gives a record: a path that exists as anything, even a
            // link, or that cannot be looked at, is left out.
            if (st.ok() || !st.error().is_io(IoKind::NotFound)) continue;
            Folder record{entry.path.string(), entry.mode, std::nullopt};
            if (entry.mtime) record.mtime = unix_time_of(*entry.mtime);
            // The size before the push is the index the new record gets. Entries a, b, a give [a,
            // b], the second a overwriting index 0; a mode or time it lacks clears the earlier
            // one.
            auto [it, added] = position.emplace(record.path, folders.size());
            if (added) {
                folders.push_back(std::move(record));
            } else {
                folders[it->second].mode = record.mode;
                folders[it->second].mtime = record.mtime;
            }
        }
    }
    return folders;
}

Result<Journal> prepare_extraction(ArchivePlan& plan, const JournalPaths& paths, fs::path destination, bool keep,
                                   const std::optional<ReplacedFiles>& replace) {
    // The archive may have been opened elsewhere while a question waited.
    VT_TRY(refuse_volumes_in_use(plan.volumes->list()));
    VT_TRY(check_case_rules(plan.case_state, destination));
    VT_TRY(check_destination_folder(destination, false));
    std::vector<fs::path> existing = VT_TRY(plan_replaced_files(plan.parts, destination));
    if (!existing.empty() && !replace) return refuse_existing_files(existing, destination);
    VT_TRY(settle_keeping(plan, keep));
    VT_TRY(verify_sfv(*plan.volumes, [] { return false; }));

    write_outputs_record(paths, destination);

    JournalStart start;
    if (replace && !existing.empty()) start.replace = build_replace_record(existing, *replace);
    start.folders = new_folder_records(plan, destination);
    start.total_size = total_entry_bytes(plan);
    for (const auto& [folder, pair] : plan.case_state.collisions) start.case_folders.push_back(folder.string());
    start.case_beyond_ascii = plan.case_state.beyond_ascii_pair.has_value();
    // Without a selection `only` stays unset; an empty list would not do, as load_journal refuses
    // one.
    if (plan.selection) {
        std::vector<std::string> only;
        for (const fs::path& p : plan.selection->paths) only.push_back(p.string());
        start.only = std::move(only);
    }
    start.output = std::move(destination);
    start.format = std::string(plan.format);
    start.tail_start = plan.tail_start;
    start.keep = keep;
    // One record says how the names were read: the newest rule that differs.
    start.host_zip_names = plan.names_beyond_unix_rule;
    // At most one of the two is set, because a journal's format number can match only one of them
    // on loading.
    start.unix_zip_names = plan.names_beyond_flag_rule && !plan.names_beyond_unix_rule;
    Result<Journal> journal = create_journal_files(paths, *plan.volumes, std::move(start));
    if (journal) return journal;
    // Without its journal the record would name a destination of nothing.
    remove_output_record(paths.archive);
    return before_first_commit(disk_full_error(std::move(journal).error(), "the journal"));
}

}  // namespace vantrel
