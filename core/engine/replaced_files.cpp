/*
 * Moves files that already sit at entry paths into a working folder inside the destination, and at
 * the end puts back the ones to keep and deletes the rest with the folder. plan_replaced_files
 * makes its checks without changing anything; move_existing_files_aside then renames, syncs the
 * folders touched and saves `moved`, in that order. What a later run needs is held in the Replace
 * record and in which files still lie in the working folder, so settling passes over a file absent
 * there.
 */
#include "core/engine/replaced_files.h"

#include "core/engine/case_rules.h"
#include "core/engine/destination.h"
#include "core/engine/output_probe.h"
#include "core/journal/journal_files.h"
#include "core/shown_text.h"
#include "platform/fs.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <set>
#include <system_error>
#include <utility>

namespace vantrel {

namespace fs = std::filesystem;

namespace {

// Folds only A to Z; other bytes must match exactly. The sizes are compared first because
// std::equal reads as many characters of `b` as `a` has.
bool ascii_equal_ignoring_case(std::string_view a, std::string_view b) {
    auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; };
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(),
                      [&](char x, char y) { return lower(x) == lower(y); });
}

// Creates every missing folder from `base` down to `base`/`relative`, adding
// each folder whose entries changed to `touched` for the sync before a commit.
Status create_folders_below(const fs::path& base, const fs::path& relative,
                            std::set<fs::path>& touched) {
    fs::path folder = base;
    for (const fs::path& component : relative) {
        fs::path next = folder / component;
        // A component that already exists is accepted without a look at its kind. With `relative`
        // a/b and `base`/a present, only b is made and `base`/a is recorded, being the folder that
        // gained a name.
        Status made = platform::make_dir(next);
        if (made.ok()) {
            touched.insert(folder);
        } else if (!made.error().is_io(IoKind::AlreadyExists)) {
            return std::move(made).error();
        }
        folder = std::move(next);
    }
    return {};
}

// A rename that refuses to replace; where the file system cannot refuse, the
// caller's check that the target is free stands in.
Status rename_without_replacing(const fs::path& from, const fs::path& to) {
    Status st = platform::rename_noreplace(from, to);
    // Only EINVAL falls back to a replacing rename. AlreadyExists goes back to the caller, and
    // move_to_free_name depends on that to try the next number.
    if (!st.ok() && st.error().sys_code() == EINVAL) return platform::rename_replace(from, to);
    return st;
}

Status sync_folders(const std::set<fs::path>& folders) {
    // Through "." so that a destination that is a link to a folder is synced
    // too: the folder open refuses a link only at the last component.
    for (const fs::path& folder : folders)
        VT_TRY_CONTEXT(platform::sync_dir(folder / "."), fmt::format("syncing {}", folder.string()));
    return {};
}

// Moves T aside to the first free numbered name in its folder.
Status move_to_free_name(const fs::path& target, std::set<fs::path>& touched) {
    std::string name = target.filename().string();
    // For report.txt this tries report (2).txt, then report (3).txt. The loop ends on a successful
    // rename or on an error other than AlreadyExists.
    for (unsigned n = 2;; ++n) {
        fs::path candidate = target.parent_path() / numbered_name(name, n);
        if (object_exists(candidate)) continue;
        Status st = rename_without_replacing(target, candidate);
        if (st.ok()) {
            touched.insert(target.parent_path());
            return {};
        }
        if (st.error().is_io(IoKind::AlreadyExists)) continue;  // taken since the look
        return std::move(st).error().add_context(
            fmt::format("moving {} to {}", target.string(), candidate.string()));
    }
}

// Case pairs among the paths to move and their ancestors, which the working
// folder could not keep apart either.
Status check_case_pairs(std::span<const fs::path> listed, const fs::path& destination) {
    std::vector<FoldedPath> folded;
    FoldedAncestorWalk walk(listed);
    while (auto item = walk.next_folded_ancestor()) folded.push_back(std::move(*item));
    // Puts equal paths side by side for std::unique, and different paths with one key side by side
    // for std::adjacent_find.
    std::stable_sort(folded.begin(), folded.end(), [](const FoldedPath& a, const FoldedPath& b) {
        if (a.key != b.key) return a.key < b.key;
        return a.path < b.path;
    });
    // An ancestor reached from two listed files, such as a for a/x and a/y, must count once, or it
    // would be reported as a case pair with itself.
    folded.erase(std::unique(folded.begin(), folded.end(),
                             [](const FoldedPath& a, const FoldedPath& b) { return a.path == b.path; }),
                 folded.end());
    auto pair = std::adjacent_find(folded.begin(), folded.end(),
                                   [](const FoldedPath& a, const FoldedPath& b) { return a.key == b.key; });
    if (pair == folded.end() || keeps_case_apart(destination)) return {};
    return format_error(
        "'{}' and '{}' differ only in case, and {} is not known to keep such names apart, so they "
        "cannot be moved aside to be replaced. Nothing was modified. Extract to an empty folder "
        "or move them first",
        pair->path.string(), std::next(pair)->path.string(), destination.string());
}

std::vector<fs::path> collect_existing_outputs(std::span<const Part> parts,
                                               const fs::path& destination) {
    std::vector<fs::path> listed;
    ExistingOutputPaths walk = existing_output_paths(parts, destination);
    while (auto path = walk.next()) listed.push_back(std::move(*path));
    return listed;
}

std::vector<std::string> reduce_to_existing(std::span<const fs::path> decided,
                                            std::span<const fs::path> existing) {
    std::vector<std::string> kept;
    for (const fs::path& path : decided)
        if (std::find(existing.begin(), existing.end(), path) != existing.end())
            kept.push_back(path.string());
    return kept;
}

}  // namespace

fs::path replaced_folder_path(const fs::path& destination) {
    return destination / replaced_folder_name;
}

std::optional<fs::path> next_existing_output(std::span<const PlanEntry> entries, size_t& position,
                                             const fs::path& destination) {
    while (position < entries.size()) {
        // The position moves on before any test, so a returned entry is not met again by the next
        // call.
        const PlanEntry& entry = entries[position++];
        if (entry.kind.is_folder()) continue;
        auto st = metadata_no_follow(destination / entry.path);
        if (st && !S_ISDIR(st->st_mode)) return entry.path;
    }
    return std::nullopt;
}

// Holds a view of `parts`, which must outlive the walk, but its own copy of the destination. An
// unreadable destination gives an empty view, so next() ends at once.
ExistingOutputPaths::ExistingOutputPaths(std::span<const Part> parts, const fs::path& destination)
    : parts_(platform::stat_path(destination).ok() ? parts : std::span<const Part>()),
      destination_(destination) {}

std::optional<fs::path> ExistingOutputPaths::next() {
    // The entry index goes back to 0 only when a part is used up. A hit at entry 1 of part 0
    // leaves part_ at 0 and entry_ at 2, where the next call goes on.
    for (; part_ < parts_.size(); ++part_, entry_ = 0) {
        if (auto path = next_existing_output(parts_[part_].entries, entry_, destination_))
            return path;
    }
    return std::nullopt;
}

ExistingOutputPaths existing_output_paths(std::span<const Part> parts, const fs::path& destination) {
    return ExistingOutputPaths(parts, destination);
}

Result<std::vector<fs::path>> plan_replaced_files(std::span<const Part> parts,
                                                  const fs::path& destination) {
    std::vector<fs::path> listed = collect_existing_outputs(parts, destination);
    // With nothing to move, the remaining checks are skipped, so a leftover working folder does
    // not stop such an extraction.
    if (listed.empty()) return listed;

    fs::path working = replaced_folder_path(destination);
    if (object_exists(working))
        return format_error(
            "{} already exists, so existing files cannot be moved there. It may hold files "
            "replaced by an earlier extraction; move its contents elsewhere, delete it, then try "
            "again. Nothing was modified",
            working.string());
    VT_TRY(check_replaceable(parts, listed, destination));
    return listed;
}

Status check_replaceable(std::span<const Part> parts, std::span<const fs::path> listed,
                         const fs::path& destination) {
    for (const Part& part : parts) {
        if (const PlanEntry* entry = find_replaced_folder_entry(part.entries))
            return format_error(
                "the archive contains '{}', but Vantrel uses the name {} for the files it "
                "replaces, so existing files cannot be replaced in this extraction. Extract to an "
                "empty folder instead. Nothing was modified",
                entry->path.string(), replaced_folder_name);
    }
    const fs::path working = replaced_folder_path(destination);
    for (const fs::path& path : listed) {
        // The move lengthens a path by 18 bytes, 17 for the folder name and one for the slash, so
        // a file that fits where it is may not fit in the working folder. A path of exactly
        // max_output_path_bytes passes.
        if ((working / path).native().size() > max_output_path_bytes)
            return format_error(
                "{} cannot be replaced: moving it into {} would make its path longer than this "
                "system allows. Nothing was modified. Extract to a folder with a shorter path",
                (destination / path).string(), working.string());
    }
    return check_case_pairs(listed, destination);
}

// `moved` starts false so that move_existing_files_aside acts on the record. Files in neither list
// are not recorded; they are deleted with the working folder.
Replace build_replace_record(std::span<const fs::path> existing, const ReplacedFiles& decision) {
    Replace record;
    record.moved = false;
    record.keep = reduce_to_existing(decision.keep, existing);
    record.both = reduce_to_existing(decision.both, existing);
    return record;
}

std::optional<fs::path> first_link_ancestor(const fs::path& base, const fs::path& relative) {
    fs::path ancestor;
    fs::path parent = relative.parent_path();
    // For a/b/c.txt this tests a, then a/b; c.txt itself may be a link. A path with one component
    // has an empty parent and gives no result.
    for (const fs::path& component : parent) {
        ancestor /= component;
        if (is_link(base / ancestor)) return ancestor;
    }
    return std::nullopt;
}

// Can be run again after an interruption: a file already moved is no longer at its output path, so
// a freshly collected list leaves it out.
Status move_paths_aside(std::span<const fs::path> listed, const fs::path& destination) {
    const fs::path working = replaced_folder_path(destination);
    std::set<fs::path> touched;  // folders whose entries changed, synced before the commit

    Status made = platform::make_dir(working);
    if (made.ok()) {
        touched.insert(destination);
    } else if (!made.error().is_io(IoKind::AlreadyExists)) {
        return std::move(made).error().add_context(fmt::format("creating {}", working.string()));
    }
    // AlreadyExists above may also mean a file or a link with this name, and moving through a link
    // would put the files somewhere else.
    if (!is_real_folder(working))
        return format_error(
            "{} is not a folder, so existing files cannot be moved there. Nothing was extracted",
            working.string());

    for (const fs::path& path : listed) {
        const fs::path source = destination / path;
        const fs::path target = working / path;
        // Tested before the folders are made, since both making folders and renaming would follow
        // a link inside the working folder.
        if (auto link = first_link_ancestor(working, path))
            return format_error("{} is a link, and {} would be moved through it. Nothing was "
                                "extracted",
                                (working / *link).string(), source.string());
        VT_TRY_CONTEXT(create_folders_below(working, path.parent_path(), touched),
                       fmt::format("creating {}", target.parent_path().string()));
        // Checked here because rename_without_replacing may fall back to a rename that replaces.
        if (object_exists(target))
            return format_error("{} cannot be moved aside: {} already exists. Nothing was "
                                "extracted",
                                source.string(), target.string());
        VT_TRY_CONTEXT(rename_without_replacing(source, target),
                       fmt::format("moving {} to {}", source.string(), target.string()));
        touched.insert(source.parent_path());
        touched.insert(target.parent_path());
    }
    // The moves must be on disk before a commit says they happened.
    return sync_folders(touched);
}

Status move_existing_files_aside(std::span<const Part> parts, const fs::path& destination,
                                 Journal& journal, const JournalPaths& paths) {
    // Once `moved` is set, the files at entry paths may be the archive's own, which must not be
    // moved aside.
    if (!journal.replace || journal.replace->moved) return {};
    VT_TRY(move_paths_aside(collect_existing_outputs(parts, destination), destination));
    journal.replace->moved = true;
    Status saved = save_journal(journal, paths);
    // A failed save puts the flag back, so the journal in memory does not claim a move that was
    // not committed. The next call then lists and moves whatever still lies at entry paths.
    if (!saved.ok()) journal.replace->moved = false;
    return saved;
}

Status settle_replaced_files(const Replace& record, const fs::path& destination) {
    const fs::path working = replaced_folder_path(destination);
    std::set<fs::path> touched;

    auto settle = [&](const std::string& entry, bool both) -> Status {
        const fs::path path(entry);
        const fs::path source = working / path;
        const fs::path target = destination / path;
        if (!object_exists(source)) return {};  // settled by an earlier run, or never moved
        if (auto link = first_link_ancestor(destination, path))
            return format_error("{} could not be put back: {} is a link. It is kept in {}. "
                                "Remove the link, then resume the extraction to finish",
                                target.string(), (destination / *link).string(), working.string());
        VT_TRY_CONTEXT(create_folders_below(destination, path.parent_path(), touched),
                       fmt::format("creating {}", target.parent_path().string()));
        // For report.txt in `both`, the archive's copy becomes report (2).txt and the user's file
        // takes report.txt again. If a run stops between the two renames, the target is absent on
        // the next one, so no second numbered copy is made.
        if (both && object_exists(target)) VT_TRY(move_to_free_name(target, touched));
        VT_TRY_CONTEXT(platform::rename_replace(source, target),
                       fmt::format("moving {} back to {}", source.string(), target.string()));
        touched.insert(source.parent_path());
        touched.insert(target.parent_path());
        return {};
    };
    for (const std::string& path : record.keep) VT_TRY(settle(path, false));
    for (const std::string& path : record.both) VT_TRY(settle(path, true));

    // The files put back must be in place on disk before the working folder,
    // which held their only copy, goes.
    VT_TRY(sync_folders(touched));
    return remove_replaced_folder(destination);
}

Status remove_replaced_folder(const fs::path& destination) {
    const fs::path working = replaced_folder_path(destination);
    std::error_code ec;
    // remove_all removes links themselves, never what they point to.
    fs::remove_all(working, ec);
    if (ec && ec != std::errc::no_such_file_or_directory)
        return io_error_context(ec.value(), fmt::format("removing {}", working.string()));
    return {};
}

bool is_settled_replaced_path(const Replace& record, const fs::path& destination,
                              const fs::path& relative) {
    if (!record.moved) return false;
    auto listed = [&](const std::vector<std::string>& paths) {
        return std::any_of(paths.begin(), paths.end(),
                           [&](const std::string& p) { return fs::path(p) == relative; });
    };
    if (!listed(record.keep) && !listed(record.both)) return false;
    // Uses the same sign as settle_replaced_files: a listed path no longer in the working folder
    // has been put back.
    return !object_exists(replaced_folder_path(destination) / relative);
}

const PlanEntry* find_replaced_folder_entry(std::span<const PlanEntry> entries) {
    for (const PlanEntry& entry : entries) {
        if (entry.path.empty()) continue;
        // Ignoring case matters where the file system does: an entry under .Vantrel-Replaced would
        // land among the files moved aside.
        if (ascii_equal_ignoring_case(path_text(entry.path.first_component()), replaced_folder_name)) return &entry;
    }
    return nullptr;
}

std::string numbered_name(std::string_view name, unsigned n) {
    std::string_view stem = name;
    // Kept optional to tell a name without an extension from one ending in a dot: "name." and 2
    // give "name (2).", with an empty extension.
    std::optional<std::string_view> extension;
    size_t dot = name.rfind('.');
    // The last dot splits the name, so "a.tar.gz" and 2 give "a.tar (2).gz". A leading dot does
    // not start an extension, and ".." stays whole.
    if (name != ".." && dot != std::string_view::npos && dot != 0) {
        stem = name.substr(0, dot);
        extension = name.substr(dot + 1);
    }
    std::string out = fmt::format("{} ({})", stem, n);
    if (extension) {
        out += '.';
        out += *extension;
    }
    return out;
}

}  // namespace vantrel
