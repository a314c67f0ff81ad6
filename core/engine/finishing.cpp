#include "core/engine/finishing.h"

#include "core/engine/case_rules.h"
#include "core/engine/file_time.h"
#include "core/engine/output_file.h"
#include "core/engine/replaced_files.h"
#include "core/journal/file_bytes.h"
#include "core/journal/folders_file.h"
#include "core/journal/journal_files.h"
#include "core/shown_text.h"
#include "platform/file.h"
#include "platform/extract_fs.h"
#include "platform/file_copy.h"
#include "platform/fs.h"

#include <fmt/format.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <limits>

namespace vantrel {
namespace {

namespace fs = std::filesystem;

constexpr size_t max_listed_link_failures = 10;

// Creates the folders of `relative` below `base` that do not exist yet.
Status create_missing_folders(const fs::path& base, const fs::path& relative) {
    fs::path current = base;
    for (const fs::path& component : relative) {
        current /= component;
        if (VT_TRY(platform::path_exists(current))) continue;
        Status made = platform::make_dir(current);
        if (!made && !made.error().is_io(IoKind::AlreadyExists)) return made;
    }
    return ok_status();
}

// The new file's data and its name must survive a crash once the journal,
// which still lists the link, is gone.
Status make_durable(platform::File& file, const fs::path& path) {
    VT_TRY(file.sync_data());
    VT_TRY(file.close());
    return platform::sync_parent(path);
}

// A copy of the hard link's target, made where the file system refuses the link.
Status copy_into_new_file(const fs::path& target, const fs::path& at) {
    platform::File source = VT_TRY(platform::File::open_read(target));
    struct stat st = VT_TRY(source.stat());
    platform::File copy = VT_TRY(platform::File::create_new(at, st.st_mode & 0777));
    VT_TRY(platform::copy_file_contents(source, copy));
    VT_TRY(platform::set_write_time(copy, st.st_mtim));
    return make_durable(copy, at);
}

// A real symbolic link with the target text verbatim, never put over anything:
// a link already there with the same target is one an interrupted run made.
Status make_symbolic_link(const fs::path& at, const std::string& target) {
    Status made = platform::make_symlink(target, at);
    if (!made) {
        if (!made.error().is_io(IoKind::AlreadyExists)) return made;
        Result<std::string> present = platform::read_link(at);
        if (!present || *present != target) return foreign_file_error(at);
    }
    // Synced even when found: the run that made it may have stopped before its sync.
    return platform::sync_parent(at);
}

std::string folder_count_text(uint64_t count) {
    return count == 1 ? std::string("1 folder") : fmt::format("{} folders", count);
}

EngineError folder_failure(const Folder& folder, const EngineError& cause) {
    return format_error(
        "every file is extracted, but the permissions and time of folder '{}' could not be set: {}\n"
        "Resolve the problem, then resume the extraction to set them",
        folder.path, cause.full_text());
}

// The recorded time as a FILETIME, or none when it has no such value (an
// overflow, or a time before 1601).
std::optional<int64_t> file_time_ticks(const FolderTime& time) {
    int64_t ticks = 0;
    if (__builtin_mul_overflow(time.seconds, filetime_ticks_per_second, &ticks) ||
        __builtin_add_overflow(ticks, filetime_unix_epoch, &ticks) ||
        __builtin_add_overflow(ticks, static_cast<int64_t>(time.nanoseconds / 100), &ticks) || ticks < 0)
        return std::nullopt;
    return ticks;
}

// Applies one folder's record; the folder must be a folder, never a link.
Status apply_folder(const Folder& folder, const fs::path& resolved) {
    Result<platform::File> opened = platform::File::open_dir(resolved);
    if (!opened) {
        int code = opened.error().sys_code();
        if (code == ENOTDIR || code == ELOOP) return error_msg_static("it is not a folder");
        return std::move(opened).error();
    }
    platform::File handle = std::move(opened).value();
    struct stat st = VT_TRY(handle.stat());
    if (!S_ISDIR(st.st_mode)) return error_msg_static("it is not a folder");
    if (folder.mtime)
        if (auto ticks = file_time_ticks(*folder.mtime)) {
            FileTime time = FileTime::from_ticks(static_cast<uint64_t>(*ticks));
            time.nanoseconds = static_cast<uint8_t>(folder.mtime->nanoseconds % 100);
            VT_TRY(platform::set_write_time(handle, timespec_of(time)));
        }
    // As for files: the recorded permission bits less the umask, never set-id or sticky bits.
    if (folder.mode) VT_TRY(platform::set_mode(handle, (*folder.mode & 0777) & ~platform::process_umask()));
    return ok_status();
}

}  // namespace

Status create_link(const Link& link, const fs::path& destination) {
    const fs::path relative(link.path);
    if (auto ancestor = first_link_ancestor(destination, relative))
        return format_error("'{}' is a link, and this one would be created through it", path_text(*ancestor));
    const fs::path at = destination / relative;
    if (auto st = platform::lstat_path(at); st && S_ISDIR(st->st_mode))
        return error_msg_static("a folder already exists at this location");
    VT_TRY(create_missing_folders(destination, relative.parent_path()));

    if (link.hard) {
        const fs::path target(link.target);
        if (auto ancestor = first_link_ancestor(destination, target))
            return format_error("'{}' is a link, and the target would be reached through it", path_text(*ancestor));
        // Whatever was there goes first, so the new object is made exclusively.
        (void)platform::remove_file(at);
        if (platform::hard_link(destination / target, at)) return platform::sync_parent(at);
        return copy_into_new_file(destination / target, at);
    }
    return make_symbolic_link(at, link.target);
}

Status create_links(std::span<const Link> links, const fs::path& destination) {
    size_t failures = 0;
    std::string lines;
    for (const Link& link : links) {
        Status made = create_link(link, destination);
        if (made) continue;
        if (++failures <= max_listed_link_failures)
            lines += fmt::format("\n  '{}' ({} to '{}'): {}", shown_text(link.path),
                                 link.hard ? "hard link" : "symbolic link", shown_text(link.target),
                                 shown_text(made.error().full_text()));
    }
    if (failures == 0) return ok_status();
    std::string text = failures == 1 ? std::string("1 link could not be created:")
                                     : fmt::format("{} links could not be created:", failures);
    text += lines;
    if (failures > max_listed_link_failures)
        text += fmt::format("\n  and {} more", failures - max_listed_link_failures);
    return error_msg(std::move(text));
}

Status replace_existing_files(Journal& journal, const fs::path& journal_path, const fs::path& destination) {
    if (journal.folders_left) return ok_status();

    // A keep or both path already settled holds the user's own file again; a
    // rerun must not put the archive's link over it.
    std::vector<Link> links;
    for (const Link& link : journal.links)
        if (!journal.replace || !is_settled_replaced_path(*journal.replace, destination, fs::path(link.path)))
            links.push_back(link);
    if (Status made = create_links(links, destination); !made)
        return format_error(
            "every file is extracted, but {}\nThe links are kept. Resolve the problem shown for each one, for "
            "example by moving or renaming a folder that is in the way, then resume the extraction to create them",
            made.error().full_text());

    if (journal.replace) VT_TRY(settle_replaced_files(*journal.replace, destination));

    if (journal.folders) {
        Journal updated = journal;
        updated.folders_left = true;
        std::string text = VT_TRY(serialize_journal(updated));
        VT_TRY(write_file_replacing(journal_path, text));
        journal.folders_left = true;
    }
    return ok_status();
}

Result<std::optional<std::string>> apply_folder_attributes(const Journal& journal, const fs::path& folders_path,
                                                           const fs::path& destination) {
    if (!journal.folders) return std::optional<std::string>();
    Result<std::vector<Folder>> read = read_folders_file(folders_path, journal.folders->count, journal.folders->crc);
    if (!read)
        return std::optional<std::string>(fmt::format("{}, so {} in {} kept the default permissions and modified times",
                                                      read.error().full_text(),
                                                      folder_count_text(journal.folders->count),
                                                      destination.string()));
    std::vector<Folder> folders = std::move(read).value();
    std::stable_sort(folders.begin(), folders.end(),
                     [](const Folder& a, const Folder& b) { return fs::path(a.path) < fs::path(b.path); });

    // Every folder is checked before any is changed.
    for (const Folder& folder : folders)
        if (auto resolved = resolve_without_links(fs::path(folder.path), destination); !resolved)
            return folder_failure(folder, resolved.error());

    // Innermost first: setting a folder's time before its content changes would undo it.
    for (auto it = folders.rbegin(); it != folders.rend(); ++it) {
        Result<std::optional<fs::path>> resolved = resolve_without_links(fs::path(it->path), destination);
        if (!resolved) return folder_failure(*it, resolved.error());
        if (!resolved.value()) continue;
        if (Status applied = apply_folder(*it, *resolved.value()); !applied)
            return folder_failure(*it, applied.error());
    }
    return std::optional<std::string>();
}

Result<std::optional<std::string>> finish_extraction(Journal& journal, const JournalPaths& paths) {
    // The clean-up removes the tail first: without it, every step before is done.
    if (!VT_TRY_CONTEXT(platform::path_exists(paths.tail), fmt::format("reading {}", paths.tail.string()))) {
        VT_TRY(remove_journal_files(paths));
        return std::optional<std::string>();
    }
    const fs::path destination = journal.output;
    VT_TRY(replace_existing_files(journal, paths.journal, destination));
    std::optional<std::string> warning = VT_TRY(apply_folder_attributes(journal, paths.folders, destination));
    if (journal.done && !journal.keep)
        for (const JournalPart& part : journal.parts) {
            Status removed = platform::remove_file(part.path);
            if (!removed && !removed.error().is_io(IoKind::NotFound))
                return std::move(removed).error().add_context(fmt::format("deleting {}", part.path.string()));
        }
    VT_TRY(remove_journal_files(paths));
    return warning;
}

}  // namespace vantrel
