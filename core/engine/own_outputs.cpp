/*
 * Tells the job's own finished outputs from the user's files when a run resumes, and moves the
 * user's away. user_files_at_outputs compares the plan with the metadata found in the destination
 * and returns paths; set_user_files_aside takes such a list, checks it, saves the extended journal
 * and starts moving last.
 */
#include "core/engine/own_outputs.h"

#include "core/engine/driver.h"
#include "core/engine/file_time.h"
#include "core/engine/output_probe.h"
#include "core/journal/journal_files.h"

#include <fmt/format.h>

#include <algorithm>
#include <string>

namespace vantrel {

namespace fs = std::filesystem;

namespace {

constexpr int64_t time_slack_ns = 2'000'000'000;

int64_t nanoseconds_of(const struct timespec& t) {
    return static_cast<int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

// Adds the decided paths among `files` to a list of the record, once each.
void add_decided(std::vector<std::string>& list, std::span<const fs::path> decided, std::span<const fs::path> files) {
    for (const fs::path& path : decided) {
        if (std::find(files.begin(), files.end(), path) == files.end()) continue;
        if (std::find(list.begin(), list.end(), path.string()) == list.end()) list.push_back(path.string());
    }
}

}  // namespace

bool holds_extracted_output(const PlanEntry& entry, const struct stat& st) {
    // A link or folder entry never matches, whatever lies at its path.
    if (!entry.kind.is_file() || !S_ISREG(st.st_mode) || static_cast<uint64_t>(st.st_size) != entry.size)
        return false;
    // Without a recorded time, kind and exact size alone decide.
    if (!entry.mtime) return true;
    const int64_t wanted = nanoseconds_of(timespec_of(*entry.mtime));
    const int64_t found = nanoseconds_of(st.st_mtim);
    // Strictly less: 1,999,999,999 ns apart still matches, 2,000,000,000 ns does not.
    return (found > wanted ? found - wanted : wanted - found) < time_slack_ns;
}

bool within_uncommitted_batch(size_t part) { return part < max_batch_parts; }

std::vector<fs::path> user_files_at_outputs(const ArchivePlan& plan, const fs::path& destination) {
    std::vector<fs::path> found;
    if (!plan.existing_outputs_own || !object_exists(destination)) return found;
    for (size_t part = 0; part < plan.parts.size(); ++part) {
        const PartEntries& entries = plan.parts[part].entries;
        size_t next = 0;
        // The call leaves `next` one past the entry it found: a hit on entry 3 gives 4, hence
        // entries[next - 1] below.
        while (auto path = next_existing_output(entries, next, destination)) {
            auto st = metadata_no_follow(destination / *path);
            // All three must hold: a file of the right size and time in a later part is still the
            // user's, and so is a path whose metadata can no longer be read.
            if (st && within_uncommitted_batch(part) && holds_extracted_output(entries[next - 1], *st)) continue;
            found.push_back(std::move(*path));
        }
    }
    return found;
}

Status set_user_files_aside(const ArchivePlan& plan, Journal& journal, const JournalPaths& paths,
                            std::span<const fs::path> files, const ReplacedFiles& decision) {
    if (files.empty()) return {};
    // Refers into `journal`, which is reassigned before the move; `updated` keeps the same output,
    // so the reference still names the right folder.
    const fs::path& destination = journal.output;
    // A working folder the journal does not know of holds files of another extraction's.
    if (!journal.replace && object_exists(replaced_folder_path(destination)))
        return format_error(
            "{} already exists, so existing files cannot be moved there. It may hold files replaced by an earlier "
            "extraction; move its contents elsewhere, delete it, then try again. Nothing was modified",
            replaced_folder_path(destination).string());
    VT_TRY(check_replaceable(plan.parts, files, destination));

    // Recorded first: a crash among the moves leaves each file at its path
    // or in the working folder, and either way the journal knows of it.
    Journal updated = journal;
    // A record from an earlier decision stays, and its lists grow.
    if (!updated.replace) updated.replace = Replace{true, {}, {}};
    add_decided(updated.replace->keep, decision.keep, files);
    add_decided(updated.replace->both, decision.both, files);
    // Set after the lists are filled, as the format is derived from the whole record.
    updated.version = journal_format_for(updated);
    // A failed save returns with `journal` unaltered and no file moved.
    VT_TRY(save_journal(updated, paths));
    journal = std::move(updated);
    return move_paths_aside(files, destination);
}

}  // namespace vantrel
