/*
 * Finds the files that make up an archive, opens them for the intended use and keeps the facts
 * that readers share. A path is turned into an ordered list of names, each gets its size and its
 * start in the joined stream, and open_volume_set then checks, locks and opens. Extraction takes
 * stricter steps than other uses, since volumes may be emptied or deleted on the way. The rest
 * reports reading progress, carries the stop request, and measures what is left of a set whose
 * files may have been shortened or removed.
 */
#include "core/archive/storage/volume_set.h"

#include <algorithm>

#include "core/archive/storage/volume_names.h"
#include "platform/fs.h"
#include "platform/open_elsewhere.h"

#include <cerrno>
#include <cstring>
#include <string>

namespace vantrel {
namespace {

namespace fs = std::filesystem;

std::string shown(const fs::path& path) { return path.string(); }

// Appends names from `name_of(k)` for k = first, first + 1, ... while the file exists.
template <typename NameOf>
void append_while_present(std::vector<fs::path>& list, uint64_t first, NameOf name_of) {
    // Stops at the first name without a file, so volumes after a gap are not added.
    for (uint64_t k = first;; ++k) {
        std::optional<fs::path> wanted = name_of(k);
        if (!wanted) return;
        std::optional<fs::path> found = find_sibling(*wanted);
        if (!found) return;
        list.push_back(std::move(*found));
    }
}

Result<std::vector<fs::path>> split_zip_volume_names(const fs::path& path, const SplitZipName& zip) {
    // Only the .z01 may open the set, since the list is built upwards from it. A .zip or a later
    // part gets an error naming the file to open.
    if (zip.kind == SplitZipKind::LastPart || zip.index > 0) {
        fs::path first = join_volume_suffix(zip.stem, ".z01", zip.upper_case);
        return format_error("{} is not the first part of a split ZIP. Open {} instead", shown(path),
                            shown(find_sibling(first).value_or(first)));
    }
    // The opened path is part 1 and stays as given, so the search goes on with .z02.
    std::vector<fs::path> names{path};
    append_while_present(names, 2, [&](uint64_t k) -> std::optional<fs::path> {
        return join_volume_suffix(zip.stem, fmt::format(".z{:02}", k), zip.upper_case);
    });
    fs::path last = join_volume_suffix(zip.stem, ".zip", zip.upper_case);
    std::optional<fs::path> found = find_sibling(last);
    if (!found)
        return format_error(
            "{} is missing. It is the last part of this split ZIP and holds its index, so put it next "
            "to {} and try again. Nothing was modified",
            shown(last), shown(path));
    // The .zip goes last whatever the number of parts, because it ends the joined stream.
    names.push_back(std::move(*found));
    return names;
}

Result<std::vector<fs::path>> rar_volume_names(const fs::path& path, const RarName& rar) {
    if (rar.index > 0) {
        // Volume 0 has a name in both schemes, so the optional is never empty here.
        fs::path first = *rar_volume_name(rar, 0);
        return format_error("{} is not the first volume. Open {} instead", shown(path),
                            shown(find_sibling(first).value_or(first)));
    }
    std::vector<fs::path> names{path};
    append_while_present(names, 1, [&](uint64_t i) { return rar_volume_name(rar, i); });
    return names;
}

Result<std::vector<fs::path>> numbered_volume_names(const fs::path& path, const NumberedName& numbered) {
    if (numbered.number != 1) {
        fs::path first = numbered_volume_name(numbered.stem, numbered.width, 1);
        return format_error("{} is not the first part. Open {} instead", shown(path),
                            shown(find_sibling(first).value_or(first)));
    }
    std::vector<fs::path> names{path};
    append_while_present(names, 2, [&](uint64_t k) -> std::optional<fs::path> {
        if (k == 0) return std::nullopt;  // wrapped past the largest number
        return numbered_volume_name(numbered.stem, numbered.width, k);
    });
    return names;
}

Result<std::vector<fs::path>> volume_names_from(const fs::path& path) {
    // RAR goes first because old-style sets can reach .z00 and beyond. A lone film.rar is no set
    // to this parser, fits none of the others and ends as a list of one file.
    auto rar = parse_rar_set_name(path);
    if (!rar) {
        if (auto zip = parse_split_zip_set_name(path)) return split_zip_volume_names(path, *zip);
    } else {
        return rar_volume_names(path, *rar);
    }
    if (auto numbered = parse_numbered_name(path)) return numbered_volume_names(path, *numbered);
    return std::vector<fs::path>{path};
}

Status refuse_linked_volume(const VolumeList& volumes) {
    for (const Volume& v : volumes) {
        // Uses lstat because stat would follow the link and hide it. A volume that cannot be
        // examined is passed over here.
        auto st = platform::lstat_path(v.path);
        if (st && S_ISLNK(st->st_mode))
            return format_error(
                "{} is a link. Vantrel changes the archive file itself, so open the file the link "
                "points to instead. Nothing was modified",
                shown(v.path));
    }
    return {};
}

constexpr std::string_view in_use_text = "{} is in use by another program or Vantrel process";

// Read-only file system or no permission: these get the advice to keep the archive. Other codes
// are reported as ordinary open errors.
bool refused_writing(int code) { return code == EROFS || code == EACCES || code == EPERM; }

// `unwritable` is the archive, which the extraction empties, or the folder it then deletes the archive from.
EngineError cannot_remove_archive(const fs::path& unwritable, int code) {
    return archive_read_only(fmt::format(
        "{} cannot be written ({}), and an extraction without --keep-archive removes the archive as it goes. Run it "
        "again with --keep-archive to extract it and keep the archive unchanged. Nothing was modified",
        shown(unwritable), std::strerror(code)));
}

Result<platform::File> open_first_for_writing(const fs::path& path) {
    auto file = platform::File::open_read_write(path);
    if (!file && refused_writing(file.error().sys_code()))
        return cannot_remove_archive(path, file.error().sys_code());
    if (!file) return std::move(file).error().add_context(fmt::format("opening {} for reading and writing", shown(path)));
    // Deleting a file needs write access to its folder, not to the file, so a writable archive in
    // a read-only folder must be refused as well.
    const fs::path folder = path.parent_path().empty() ? fs::path(".") : path.parent_path();
    Status writable = platform::check_folder_writable(folder);
    if (!writable && refused_writing(writable.error().sys_code()))
        return cannot_remove_archive(folder, writable.error().sys_code());
    // The lock belongs to the open file, so it lasts as long as the returned handle is kept.
    Status locked = file->try_lock_exclusive();
    if (!locked) {
        // EAGAIN means that someone else holds the lock. Other failures are reported with their
        // own error.
        if (locked.error().sys_code() == EAGAIN)
            return format_error(fmt::runtime(in_use_text), shown(path));
        return std::move(locked).error().add_context(fmt::format("opening {} for reading and writing", shown(path)));
    }
    return file;
}

// A kept archive is never written, so reading it is all the opening asks.
Result<platform::File> open_first_kept(const fs::path& path) {
    auto file = VT_TRY_CONTEXT(platform::File::open_read(path), fmt::format("opening {}", shown(path)));
    // A shared lock lets several processes read the same kept archive at once, while it conflicts
    // with the exclusive lock taken by an extraction that removes the archive.
    Status locked = file.try_lock_shared();
    if (!locked) {
        if (locked.error().sys_code() == EAGAIN) return format_error(fmt::runtime(in_use_text), shown(path));
        return std::move(locked).error().add_context(fmt::format("opening {}", shown(path)));
    }
    return file;
}

}  // namespace

uint64_t recorded_length(const VolumeList& volumes) {
    // Enough because each start is the sum of the sizes before it: a last volume at 250 with 50
    // bytes means 300 in all.
    return volumes.empty() ? 0 : volumes.back().start + volumes.back().size;
}

void VolumeSet::use_progress(std::shared_ptr<ReadProgress> record, uint64_t total) {
    // The record is reset before it joins the set. Readers made earlier hold their own pointer to
    // the previous record and go on counting there.
    record->count.store(0);
    record->checked.store(0);
    record->total.store(total);
    progress = std::move(record);
}

Status check_planning_stop(const ReadProgress& progress) {
    // The record holds a pointer to the caller's flag. Null means that no stop can be asked for at
    // the moment.
    const std::atomic<uint8_t>* flag = progress.stop.load(std::memory_order_relaxed);
    if (flag && flag->load(std::memory_order_relaxed) != 0) return paused();
    return ok_status();
}

StopWhilePlanning::StopWhilePlanning(ReadProgress& progress, const std::atomic<uint8_t>& flag) : progress_(progress) {
    // Only the address is stored, so the flag must outlive this object. The destructor sets null
    // rather than an earlier flag, so two of these must not overlap on one record.
    progress_.stop.store(&flag);
}

StopWhilePlanning::~StopWhilePlanning() { progress_.stop.store(nullptr); }

ReadFigure read_and_check_figure(const ReadProgress& progress) {
    const uint64_t total = progress.total.load();
    const uint64_t passes = progress.check_passes.load();
    // Without check passes the figure is plain bytes. The count is capped because ranges read
    // twice can push it past the total.
    if (total == 0 || passes == 0) return {std::min(progress.count.load(), total), total};
    constexpr uint64_t whole = 1'000'000;
    const double read = std::min(static_cast<double>(progress.count.load()) / static_cast<double>(total), 1.0);
    const double checked = std::min(static_cast<double>(progress.checked.load()) / static_cast<double>(passes), 1.0);
    // The checks close what the reading left: a figure that follows the bytes
    // to their end where the checks take no time (a large stream of a few
    // entries), and still moves where they take long (many entries, few bytes
    // read).
    return {static_cast<uint64_t>((read + (1.0 - read) * checked) * whole), whole};
}

// Sizes come from the disk here. Files of 100, 150 and 50 bytes get the starts 0, 100 and 250.
Result<VolumeSet> discover_volumes(const fs::path& path, ArchiveUse use) {
    std::vector<fs::path> names = VT_TRY(volume_names_from(path));
    VolumeList volumes;
    uint64_t start = 0;
    for (fs::path& name : names) {
        auto st = platform::stat_path(name);
        if (!st) return std::move(st).error().add_context(fmt::format("reading {}", shown(name)));
        uint64_t size = static_cast<uint64_t>(st->st_size);
        // The name is moved away here, so the stat and its error message have to come before.
        volumes.push_back(Volume{std::move(name), start, size});
        start += size;
    }
    return open_volume_set(std::move(volumes), use);
}

// Takes the sizes as given instead of asking the disk, so a volume that has since been shortened
// keeps its recorded size and the later starts do not shift.
Result<VolumeSet> volume_set_from_parts(const std::vector<std::pair<fs::path, uint64_t>>& parts, ArchiveUse use) {
    VolumeList volumes;
    uint64_t start = 0;
    for (const auto& [path, size] : parts) {
        volumes.push_back(Volume{path, start, size});
        start += size;
    }
    return open_volume_set(std::move(volumes), use);
}

Result<VolumeSet> open_volume_set(VolumeList volumes, ArchiveUse use) {
    if (volumes.empty()) return error_msg_static("an archive needs at least one volume");
    const fs::path& first = volumes.front().path;
    platform::File handle;
    if (extracts(use)) {
        // Comes before the opening, so a link is refused before anything is opened for writing.
        VT_TRY(refuse_linked_volume(volumes));
        handle = VT_TRY(use == ArchiveUse::Extract ? open_first_for_writing(first) : open_first_kept(first));
        // The lock covers only the first volume, so this check looks for other processes that have
        // any of the volumes open.
        VT_TRY(refuse_volumes_in_use(volumes));
    } else {
        handle = VT_TRY_CONTEXT(platform::File::open_read_following(first), fmt::format("opening {}", shown(first)));
    }
    VolumeSet set;
    // Must be computed before the next line moves the list away.
    uint64_t length = recorded_length(volumes);
    set.volumes = std::make_shared<const VolumeList>(std::move(volumes));
    set.progress = std::make_shared<ReadProgress>();
    set.handle = std::move(handle);
    // Starts at the full length, so no recorded byte counts as released yet and a gap in a volume
    // is an error to readers.
    set.committed_len = std::make_shared<std::atomic<uint64_t>>(length);
    return set;
}

Status refuse_volumes_in_use(const VolumeList& volumes) {
    std::vector<platform::FileIdentity> files;
    std::vector<const fs::path*> paths;
    for (const Volume& v : volumes) {
        auto st = platform::stat_path(v.path);
        // A volume that cannot be examined is skipped in both lists, so an index into `files`
        // still fits `paths`.
        if (!st) continue;
        files.push_back({st->st_dev, st->st_ino});
        paths.push_back(&v.path);
    }
    if (auto held = platform::open_in_another_process(files))
        return format_error(fmt::runtime(in_use_text), shown(*paths[*held]));
    return {};
}

std::vector<std::pair<fs::path, uint64_t>> volume_parts(const VolumeSet& set) {
    std::vector<std::pair<fs::path, uint64_t>> parts;
    for (const Volume& v : set.list()) parts.emplace_back(v.path, v.size);
    return parts;
}

Result<uint64_t> measure_volume_set(const VolumeSet& set) { return measure_volume_set(set.list()); }

// Returns how many bytes are still there, counted from the start without a break. With three
// volumes of 100 bytes, a second one cut to 40 gives 140, and a second one that is gone gives 100.
Result<uint64_t> measure_volume_set(const VolumeList& volumes) {
    if (volumes.empty()) return uint64_t{0};
    const fs::path& first = volumes.front().path;
    uint64_t total = 0;
    for (size_t i = 0; i < volumes.size(); ++i) {
        const Volume& v = volumes[i];
        auto st = platform::stat_path(v.path);
        if (!st) {
            // Later volumes may be gone, which simply ends the count. The first must exist, and
            // other stat errors are passed on.
            if (i > 0 && st.error().is_io(IoKind::NotFound)) return total;
            return std::move(st).error().add_context(fmt::format("reading {}", shown(v.path)));
        }
        uint64_t length = static_cast<uint64_t>(st->st_size);
        if (length > v.size)
            return format_error("{} has grown since extraction started and will not be modified", shown(v.path));
        // An empty later volume ends the count like a deleted one, before its start is compared.
        if (i > 0 && length == 0) return total;
        // The volume must begin exactly where the counted bytes end, otherwise the given list
        // itself has a gap or an overlap.
        if (v.start != total) return format_error("{} is missing a piece before {}", shown(first), shown(v.path));
        total += length;
        // Bytes behind a shortened volume no longer join up with the start, so later files are not
        // looked at.
        if (length < v.size) return total;
    }
    return total;
}

std::optional<fs::path> find_multiply_linked_volume(const VolumeSet& set) {
    for (const Volume& v : set.list()) {
        auto file = platform::File::open_read_following(v.path);
        if (!file) continue;
        auto st = file->stat();
        // A link count above 1 means the same data has another name, so deleting this path would
        // not free its space. Volumes that cannot be opened or examined are passed over.
        if (st && st->st_nlink > 1) return v.path;
    }
    return std::nullopt;
}

// Needs a list with at least one volume, which open_volume_set makes sure of.
const fs::path& first_volume_path(const VolumeSet& set) { return set.list().front().path; }

}  // namespace vantrel
