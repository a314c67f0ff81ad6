/*
 * Rebuilds a partly extracted archive so that it again holds the entries not yet extracted, or,
 * for a journal marked `keep`, just clears the job away. restore_archive loads the journal,
 * refuses jobs that cannot be rebuilt, undoes a restore that was cut short and plans the remaining
 * entries. If archive space was released, it commits the bytes about to be patched to the journal,
 * writes a new index, reads the archive back and undoes the writes when the listing is wrong. The
 * user's replaced files go back after that, and the journal files are removed last.
 */
#include "core/engine/restore.h"

#include "core/archive/restore/restore_writer.h"
#include "core/archive/storage/archive_space.h"
#include "core/engine/archive_plan.h"
#include "core/engine/case_rules.h"
#include "core/engine/finishing.h"
#include "core/engine/format_bytes.h"
#include "core/engine/leftovers.h"
#include "core/engine/own_outputs.h"
#include "core/engine/replaced_files.h"
#include "core/engine/restore_undo.h"
#include "core/engine/resume_plan.h"
#include "core/journal/file_bytes.h"
#include "core/journal/folders_file.h"
#include "core/journal/journal_files.h"
#include "core/journal/journal_location.h"
#include "core/session/outputs_record.h"
#include "core/session/session.h"
#include "platform/file.h"
#include "platform/fs.h"

#include <fmt/format.h>

#include <algorithm>
#include <initializer_list>
#include <map>
#include <set>
#include <utility>

namespace vantrel {
namespace {

namespace fs = std::filesystem;

std::string shown(const fs::path& path) { return path.string(); }

bool metadata_readable(const fs::path& path) { return platform::stat_path(path).ok(); }

EngineError links_remain_error() {
    return error_msg_static(
        "every entry is already extracted, so there is nothing to restore; only the links remain to be created. Run "
        "extract to create them");
}

std::vector<EntrySummary> summaries_of(const std::vector<Part>& parts) {
    std::vector<EntrySummary> out;
    for (const Part& part : parts)
        for (const PlanEntry& entry : part.entries) out.push_back({entry.path, entry.kind, entry.size});
    return out;
}

uint64_t entry_count(const std::vector<Part>& parts) {
    uint64_t count = 0;
    for (const Part& part : parts) count += part.entries.size();
    return count;
}

// The journal's links that the restored archive takes back (symbolic links,
// and hard links to an entry still in it) and the ones restore creates in the
// destination. A symbolic link is still an entry of the archive's own kind;
// when nothing was released, the archive holds it as it was.
struct LinkSplit {
    std::vector<Link> joining;
    std::vector<Link> to_create;
};

LinkSplit split_links(const std::vector<Link>& links, const std::vector<Part>& parts) {
    LinkSplit split;
    for (const Link& link : links) {
        // A symbolic link joins whatever it points to. A hard link joins only if its target is
        // among the remaining entries; otherwise the restored archive has no entry for it to name.
        const bool joins = !link.hard || std::any_of(parts.begin(), parts.end(), [&](const Part& part) {
            return std::any_of(part.entries.begin(), part.entries.end(),
                               [&](const PlanEntry& entry) { return entry.path == fs::path(link.target); });
        });
        (joins ? split.joining : split.to_create).push_back(link);
    }
    return split;
}

std::vector<EntrySummary> expected_listing(const std::vector<Part>& parts, const std::vector<Link>& joining) {
    std::vector<EntrySummary> expected = summaries_of(parts);
    for (const Link& link : joining) {
        if (!link.hard) {
            // The size of a symbolic link is the length of its target text, so a target of ../a
            // counts 4.
            expected.push_back({link.path, EntryKind::Symlink{}, link.target.size()});
            continue;
        }
        uint64_t size = 0;
        // Joining hard links come from split_links, so their target is in the list and its size is
        // found; the first match counts.
        for (const EntrySummary& entry : expected)
            if (entry.path == fs::path(link.target)) {
                size = entry.size;
                break;
            }
        expected.push_back({link.path, EntryKind::HardLink{link.target}, size});
    }
    // list_archive_entries sorts the same way, so the two lists can be compared element by
    // element.
    sort_entry_summaries(expected);
    return expected;
}

Status commit_journal(Journal& journal, const JournalPaths& paths) {
    // The version is derived from the journal's content, which changes when `restoring` is set or
    // cleared, so it is worked out anew for each save.
    journal.version = journal_format_for(journal);
    return save_journal(journal, paths);
}

// Saves the bytes each patch overwrites, then commits them as `restoring`.
Status save_overwritten_ranges(Journal& journal, const JournalPaths& paths, const VolumeSet& set,
                               const RestoreTail& index, const fs::path& archive) {
    std::vector<RestoreRange> saved;
    VolumeReader reader = open_volume_reader(set);
    // A patch of 4 bytes at offset 100 saves bytes 100 to 103. The tail goes in at committed_len
    // or into a new file and is not among the saved ranges.
    for (const RestorePatch& patch : index.patches) {
        RestoreRange range{patch.at, std::vector<uint8_t>(patch.bytes.size())};
        auto into = std::as_writable_bytes(std::span<uint8_t>(range.bytes));
        VT_TRY_CONTEXT(reader.read_exact_at(patch.at, into), fmt::format("reading {}", shown(archive)));
        saved.push_back(std::move(range));
    }
    // Set once all reads have succeeded, so a read error leaves the journal as it was.
    journal.restoring = std::move(saved);
    return commit_journal(journal, paths);
}

// Writes the new index and the patches. Errors leave `restoring` in the
// journal for the next run to undo, except a new last part that appeared,
// where nothing was written.
Status write_index(Journal& journal, const JournalPaths& paths, VolumeSet& set, const RestoreTail& index) {
    constexpr std::string_view context = "writing the new index";
    if (index.new_part) {
        const fs::path& last = set.list().back().path;
        Status created = write_new_file(last, index.tail);
        if (!created && created.error().is_io(IoKind::AlreadyExists)) {
            // The file there is not restore's. Left set, `restoring` would make the next run undo
            // writes that never happened.
            journal.restoring.reset();
            VT_TRY(commit_journal(journal, paths));
            return format_error(
                "{} appeared while restore was starting, and restore writes the archive's new index there. Move it "
                "away and run restore again. The archive was not modified",
                shown(last));
        }
        if (!created) return std::move(created).error().add_context(std::string(context));
    } else {
        VT_TRY_CONTEXT(write_volume_range(set, journal.committed_len, index.tail), std::string(context));
    }
    // The patches change bytes already in the archive, so they wait until the tail is written; if
    // the tail fails, these bytes are still the old ones.
    for (const RestorePatch& patch : index.patches)
        VT_TRY_CONTEXT(write_volume_range(set, patch.at, patch.bytes), std::string(context));
    return {};
}

Status remove_restored_journal_files(const JournalPaths& paths) {
    // The journal goes first, because restore_archive takes its presence as the sign of a partial
    // extraction. An interruption after this line may leave stray files, but no journal that would
    // be applied to the restored archive.
    VT_TRY(remove_if_present(paths.journal));
    VT_TRY(remove_if_present(paths.tail));
    VT_TRY(remove_if_present(paths.folders));
    VT_TRY(remove_split_zip_marker(paths));
    remove_output_record(paths.archive);
    remove_emptied_journal_folders(paths);
    return {};
}

// The outcome of a verification that failed, after its writes were undone.
EngineError verification_failed(const Result<std::vector<EntrySummary>>& listing) {
    const std::string why =
        listing ? std::string("it does not list the same entries as the remaining archive") : listing.error().full_text();
    return format_error(
        "the restored archive failed verification ({}) and the restore was reverted. No data was lost. Run extract "
        "to complete the extraction, and report this issue",
        why);
}

std::vector<PendingLink> pending_links(const std::vector<Link>& links) {
    std::vector<PendingLink> out;
    for (const Link& link : links) out.push_back({link.path, link.target, link.hard});
    return out;
}

}  // namespace

// Gives an error for each state that cannot be rebuilt. `parts` must not be empty unless `done` is
// set, as the first part's path is read; restore_archive refuses an empty list beforehand.
Status check_restorable(const Journal& journal, const fs::path& archive) {
    if (journal.done) {
        if (!journal.links.empty()) return links_remain_error();
        return error_msg_static("every entry is already extracted; run extract to complete the cleanup");
    }
    if (!metadata_readable(journal.parts.front().path)) {
        VT_TRY(check_volumes_present(journal));
        return error_msg_static("all entries are already extracted. Run extract to complete the cleanup");
    }
    // A resume point means that an entry or a stream was stopped partway, so bytes before that
    // point may be gone from the archive though the extraction of that data is not complete.
    if (journal.resume) {
        if (journal.resume->stream)
            return format_error(
                "{} cannot be restored: part of its compressed data may already be released, and a compressed tar "
                "cannot be rebuilt from what remains. Run extract to complete the extraction instead",
                shown(archive));
        return format_error(
            "{} cannot be restored: a large entry was being extracted, and the archive space of its first {} may "
            "already be released. Run extract to complete the extraction instead",
            shown(archive), format_bytes(journal.resume->written));
    }
    return {};
}

void sort_entry_summaries(std::vector<EntrySummary>& entries) {
    // The sort is stable and compares paths alone, so entries sharing a path must come in the same
    // order in both lists to count as equal.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const EntrySummary& a, const EntrySummary& b) { return a.path < b.path; });
}

EngineError restore_password_error(const fs::path& archive, EngineError error, std::string_view action) {
    if (!error.is(ErrorKind::PasswordNeeded)) return error;
    return format_error(
        "{} has encrypted file names, so this extraction cannot be {}: that needs the password, which restore does "
        "not take. Run extract with the password to complete the extraction instead",
        shown(archive), action);
}

Status write_new_file(const fs::path& path, std::span<const std::byte> bytes) {
    platform::File file =
        VT_TRY_CONTEXT(platform::File::create_new(path, 0666), fmt::format("creating {}", shown(path)));
    VT_TRY_CONTEXT(file.write_all_at(0, bytes), fmt::format("writing {}", shown(path)));
    // Contents are synced before the folder that holds the name, so on success both the data and
    // the new name are on disk.
    VT_TRY_CONTEXT(file.sync(), fmt::format("flushing {}", shown(path)));
    VT_TRY_CONTEXT(file.close(), fmt::format("flushing {}", shown(path)));
    return platform::sync_parent(path);
}

Result<std::vector<EntrySummary>> list_archive_entries(const fs::path& archive) {
    // Opens the archive afresh, without a password and apart from any plan in memory, so the list
    // shows what the volumes on disk now say.
    ArchivePlan plan = VT_TRY(open_and_plan_archive(archive, ArchiveUse::Read, std::nullopt, std::make_shared<ReadProgress>()));
    std::vector<EntrySummary> entries = summaries_of(plan.parts);
    sort_entry_summaries(entries);
    return entries;
}

// Returns how many of the user's files are still in the working folder; 0 means all went back or
// there were none. `journal` is changed and saved even if a later move fails.
Result<uint64_t> put_back_replaced_files(Journal& journal, const fs::path& journal_path,
                                         const MayReplace& may_replace) {
    if (!journal.replace) return uint64_t{0};
    // Cleared on disk before the first file goes back. If `moved` stayed true and the run stopped
    // partway, a later extraction would take the returned files as still aside.
    journal.replace->moved = false;
    journal.version = journal_format_for(journal);
    const std::string text = VT_TRY(serialize_journal(journal));
    VT_TRY(write_file_replacing(journal_path, text));

    const fs::path& destination = journal.output;
    const fs::path folder = replaced_folder_path(destination);
    auto folder_stat = platform::lstat_path(folder);
    if (!folder_stat || !S_ISDIR(folder_stat->st_mode)) return uint64_t{0};
    std::vector<fs::path> files;
    VT_TRY(collect_files_recursive(folder, folder, files));

    uint64_t left = 0;
    std::optional<EngineError> failed;
    // One file that cannot move leaves the others free to go back.
    auto move_back = [&](Status moved, const std::string& line) {
        if (moved) return;
        ++left;
        if (!failed) failed = error_context(std::move(moved).error(), line);
    };
    for (const fs::path& relative : files) {
        const fs::path source = folder / relative;
        const fs::path target = destination / relative;
        // Behind a link the file would land outside its own path, so it stays aside and is
        // counted, without an error.
        if (first_link_ancestor(destination, relative)) {
            ++left;
            continue;
        }
        const std::string moving = fmt::format("moving {} back to {}", shown(source), shown(target));
        auto existing = platform::lstat_path(target);
        // Three cases follow: a free path takes the file, a file or link that may_replace allows
        // is overwritten, and anything else, such as a folder or a path that cannot be looked at,
        // leaves the file aside.
        if (!existing && existing.error().is_io(IoKind::NotFound)) {
            std::error_code ec;
            fs::create_directories(target.parent_path(), ec);
            if (ec) {
                move_back(io_error(ec.value()), fmt::format("creating {}", shown(target.parent_path())));
                continue;
            }
            // Refuses to replace, in case something appeared since the look above.
            move_back(platform::rename_noreplace(source, target), moving);
        } else if (existing && !S_ISDIR(existing->st_mode) && may_replace(relative)) {
            move_back(platform::rename_replace(source, target), moving);
        } else {
            ++left;
        }
    }
    if (failed) return std::move(*failed);
    // The folder goes only when no file was left behind. If one of three stays, `left` is 1 and
    // the folder is kept with it.
    if (left == 0) VT_TRY(remove_replaced_folder(destination));
    return left;
}

namespace {

// Where a file of the user's may go back over the file at its path: only
// over what the job wrote there for one of the entries of `part_lists`, which
// the archive can give again; never over a file changed since, which is
// noted in `changed` and stays, the user's copy staying aside.
MayReplace over_what_the_job_wrote(std::initializer_list<const std::vector<Part>*> part_lists,
                                   const fs::path& destination, std::shared_ptr<std::vector<fs::path>> changed) {
    // Entries are copied into a map that the returned test shares, so it still works after the
    // caller lets the plan go, as restore_archive does. For a path listed twice, the first entry
    // counts.
    auto entries = std::make_shared<std::map<fs::path, PlanEntry>>();
    for (const std::vector<Part>* parts : part_lists)
        for (const Part& part : *parts)
            for (const PlanEntry& entry : part.entries)
                if (!entry.kind.is_folder()) entries->emplace(entry.path, entry);
    return [entries, destination, changed](const fs::path& relative) {
        auto entry = entries->find(relative);
        // A path that is no entry of the lists is refused without being noted in `changed`.
        if (entry == entries->end()) return false;
        auto st = platform::lstat_path(destination / relative);
        if (st && holds_extracted_output(entry->second, *st)) return true;
        changed->push_back(relative);
        return false;
    };
}

}  // namespace

Result<RestoreOutcome> discard_kept_extraction(Journal journal, std::shared_ptr<const SavedTail> tail,
                                               const JournalPaths& paths) {
    RestoreOutcome outcome{journal.parts.front().path, journal.output, {}, 0, 0, true};
    const fs::path first = journal.parts.front().path;
    auto changed = std::make_shared<std::vector<fs::path>>();
    // If the archive is gone, it cannot give any output again, so no file is overwritten.
    MayReplace may_replace = never_replace;
    if (metadata_readable(first)) {
        auto plan = plan_resume_from_journal(journal, tail, ArchiveUse::Extract, std::nullopt, std::make_shared<ReadProgress>());
        if (!plan) return restore_password_error(first, std::move(plan).error(), "discarded");
        // The archive is whole, so what was extracted and checked stays; only working files go.
        VT_TRY(remove_working_files(*plan, journal.output));
        outcome.format = std::string(plan->format);
        outcome.entries = entry_count(plan->parts);
        // The archive is whole: it can give again every file the job wrote.
        may_replace = over_what_the_job_wrote({&plan->parts, &plan->extracted}, journal.output, changed);
    }
    // The journal files are removed only after this succeeds, so a failure leaves the job in place
    // to be discarded again.
    outcome.kept_replaced = VT_TRY(put_back_replaced_files(journal, paths.journal, may_replace));
    outcome.changed = std::move(*changed);
    VT_TRY(remove_journal_files(paths));
    return outcome;
}

Result<RestoreOutcome> restore_archive(const fs::path& archive, const std::optional<fs::path>& destination) {
    auto [first, paths] = VT_TRY(resolve_journal_paths(archive));
    if (!metadata_readable(paths.journal))
        return format_error("{} is not partially extracted; there is nothing to restore", shown(archive));
    LoadedJournal loaded = VT_TRY(load_journal(paths));
    Journal& journal = loaded.journal;
    if (journal.parts.empty()) return format_error("{} is damaged", shown(paths.journal));
    VT_TRY(check_recorded_output(journal, first, destination, "restore"));
    const std::vector<fs::path> case_folders(journal.case_folders.begin(), journal.case_folders.end());
    VT_TRY(check_case_collisions(journal.output, case_folders));
    // Comes before check_restorable, whose refusals concern archives with released space; here the
    // archive is whole.
    if (journal.keep) return discard_kept_extraction(std::move(journal), loaded.tail, paths);
    if (Status restorable = check_restorable(journal, archive); !restorable) {
        // Extract is advised instead only where it can go on: a stream that no
        // longer decodes from the journal's point refuses with its damage.
        if (journal.resume && journal.resume->stream) {
            // This plan is made only to learn whether decoding can resume. Just a Damaged cause
            // changes the answer; any other outcome falls through to the first refusal.
            auto planned =
                plan_resume_from_journal(journal, loaded.tail, ArchiveUse::Read, std::nullopt, std::make_shared<ReadProgress>());
            if (!planned && planned.error().chain_has(ErrorKind::Damaged))
                return std::move(planned).error().add_context(fmt::format(
                    "{} cannot be restored: part of its compressed data is already released, and a compressed tar "
                    "cannot be rebuilt from what remains. Extract cannot complete it either",
                    shown(archive)));
        }
        return std::move(restorable).error();
    }
    // Must precede planning, which would otherwise read an archive with a half-written index.
    VT_TRY(undo_restore_from_journal(journal, paths.journal));

    std::optional<ArchivePlan> plan;
    {
        auto planned = plan_resume_from_journal(journal, loaded.tail, ArchiveUse::Extract, std::nullopt, std::make_shared<ReadProgress>());
        if (!planned) return restore_password_error(archive, std::move(planned).error(), "restored");
        plan.emplace(std::move(*planned));
    }
    if (plan->parts.empty()) {
        if (!journal.links.empty()) return links_remain_error();
        return error_msg_static("all entries are already extracted. Run extract to complete the extraction");
    }
    const LinkSplit links = split_links(journal.links, plan->parts);
    const std::vector<EntrySummary> expected = expected_listing(plan->parts, links.joining);
    RestoreOutcome outcome{first, journal.output, std::string(plan->format), expected.size(), 0, false};

    VolumeSet& set = *plan->volumes;
    // A committed length of 600 against a recorded 1000 means that space was released and a new
    // index is needed. With equal lengths `index` stays empty and the writes below are skipped.
    const bool released = recorded_length(set.list()) != journal.committed_len;
    std::optional<RestoreTail> index;
    if (released) {
        index = VT_TRY(restore_writer_7z_zip(plan->format, set.list(), *loaded.tail, journal.committed_len,
                                             pending_links(links.joining)));
        const fs::path& last = set.list().back().path;
        // An early look, before links are made; write_new_file still refuses a file that appears
        // later.
        if (index->new_part && metadata_readable(last))
            return format_error(
                "{} exists, and restore writes the archive's new index there. Move it away and run restore again. "
                "The archive was not modified",
                shown(last));
    }
    // The scan and the links come before the new index is written, so a failure in either leaves
    // the archive unmodified.
    VT_TRY(scan_output_tree(*plan, journal.output, true));
    if (Status created = create_links(links.to_create, journal.output); !created)
        return format_error("{}\nThe archive was not modified. Resolve the problem shown for each link, then run "
                            "restore again",
                            created.error().full_text());

    if (index) {
        // The old bytes must be in the saved journal before the first of them is overwritten; a
        // run cut short in between is undone from there by the next.
        VT_TRY(save_overwritten_ranges(journal, paths, set, *index, archive));
        VT_TRY(write_index(journal, paths, set, *index));
        auto listing = list_archive_entries(first);
        if (!listing || *listing != expected) {
            // `set` refers into the plan and must not be used after this.
            plan.reset();
            VT_TRY(undo_restore_from_journal(journal, paths.journal));
            return verification_failed(listing);
        }
    }
    // The restored archive holds the remaining entries again.
    auto changed = std::make_shared<std::vector<fs::path>>();
    // Only the remaining entries are passed, unlike in discard_kept_extraction: the restored
    // archive cannot give the extracted ones again, so their output is not overwritten.
    const MayReplace held =
        journal.replace ? over_what_the_job_wrote({&plan->parts}, journal.output, changed) : never_replace;
    plan.reset();
    outcome.kept_replaced = VT_TRY(put_back_replaced_files(journal, paths.journal, held));
    outcome.changed = std::move(*changed);
    VT_TRY(remove_restored_journal_files(paths));
    return outcome;
}

}  // namespace vantrel
