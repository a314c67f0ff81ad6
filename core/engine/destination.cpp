/*
 * Turns the planned entries and a destination into either success or the first refusal met, worded
 * for the user. Most checks run a lambda over the entries of all parts, and two of them also walk
 * up the folders above each entry. The destination, its links already resolved, is joined with
 * each entry's relative path, so a check on a joined path concerns what lies below the folder the
 * user chose. `check_new_destination` chains the checks for a destination picked after planning,
 * and their order matters because later ones rely on what earlier ones ruled out.
 */
#include "core/engine/destination.h"

#include "core/archive/entry_paths.h"
#include "core/engine/output_probe.h"
#include "core/shown_text.h"
#include "platform/fs.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <system_error>
#include <unordered_set>
#include <vector>

namespace vantrel {

namespace fs = std::filesystem;

namespace {

// Appended to a file's full name, extension included: `a/b.txt` is written as
// `a/b.txt.vantrel-part`. The existence check and the length check must both use this same ending.
constexpr std::string_view kWorkingSuffix = ".vantrel-part";
constexpr std::string_view kJournalSuffix = ".vantrel";

// Visits entries in plan order and stops at the first error, so the user is told of one conflict,
// not a list.
template <typename Visit>
Status for_each_entry(std::span<const Part> parts, Visit&& visit) {
    for (const Part& part : parts)
        for (const PlanEntry& entry : part.entries) VT_TRY(visit(entry));
    return {};
}

struct PathHash {
    size_t operator()(const fs::path& p) const { return fs::hash_value(p); }
};

// The folders on the way to entries, each handed out once per check however
// many entries share it: the walk up stops at the first folder already seen.
class FoldersOnTheWay {
public:
    // Goes from the nearest folder upwards: `a/b/c.txt` visits `a/b`, then `a`, and a later
    // `a/d.txt` visits nothing. Stopping at a seen folder is sound because its parents were
    // visited in the same walk that added it. A failed visit leaves the parents unvisited, so the
    // caller must end its check on that error, as `for_each_entry` does.
    template <typename Visit>
    Status walk(const fs::path& entry_path, Visit&& visit) {
        for (fs::path folder = entry_path.parent_path(); !folder.empty();
             folder = folder.parent_path()) {
            if (!seen_.insert(folder).second) break;
            VT_TRY(visit(folder));
            // The parent of a root is the root itself, so an absolute path would never become
            // empty.
            if (folder == folder.parent_path()) break;
        }
        return {};
    }

private:
    // Belongs to one check alone: shared between two, it would make the second skip folders that
    // only the first had examined.
    std::unordered_set<fs::path, PathHash> seen_;
};

// Resolves links and needs the whole path to exist; any failure gives an empty result instead of
// an exception.
std::optional<fs::path> canonical_path(const fs::path& path) {
    std::error_code ec;
    fs::path canonical = fs::canonical(path, ec);
    if (ec) return std::nullopt;
    return canonical;
}

// Where an entry's output would lie compared with one of the archive's own
// files: the lower-cased text of the canonical folder and of the name.
struct OwnFileKey {
    // Empty when the folder could not be resolved or the path has no file name; the comparisons
    // test for this before they dereference.
    std::optional<std::string> folder;
    std::optional<std::string> name;
};

OwnFileKey own_file_key(const fs::path& volume) {
    fs::path parent = volume.parent_path();
    OwnFileKey key;
    // A volume given as a bare name has an empty parent, which stands for the current folder.
    if (auto canonical = canonical_path(parent.empty() ? fs::path(".") : parent))
        key.folder = lower_case_text(path_text(*canonical));
    if (volume.has_filename()) key.name = lower_case_text(path_text(volume.filename()));
    return key;
}

// Compares folder and name as lower-cased text, so an entry `Photos.ZIP` beside the volume
// `photos.zip` is refused even where the file system would keep both. Entry folders are joined as
// text and not resolved, so a link below the destination has to be ruled out beforehand.
Status check_own_files(std::span<const Part> parts, const VolumeList& volumes,
                       const fs::path& canonical_destination) {
    if (volumes.empty()) return {};
    std::vector<OwnFileKey> volume_keys;
    volume_keys.reserve(volumes.size());
    for (const Volume& volume : volumes) volume_keys.push_back(own_file_key(volume.path));
    // The journal, tail, folders and temporary files are all named after the
    // first volume, so one prefix covers them.
    OwnFileKey journal = volume_keys.front();
    if (journal.name) journal.name = lower_case_text(path_text(volumes.front().path.filename()) +
                                                     std::string(kJournalSuffix));

    return for_each_entry(parts, [&](const PlanEntry& entry) -> Status {
        fs::path full = canonical_destination / entry.path;
        std::string folder = lower_case_text(path_text(full.parent_path()));
        std::string name = lower_case_text(path_text(full.filename()));
        bool own = std::any_of(volume_keys.begin(), volume_keys.end(), [&](const OwnFileKey& key) {
            return key.folder && key.name && *key.folder == folder && *key.name == name;
        });
        // A prefix match, not equality: with a first volume `photos.zip`, every name in its folder
        // that starts with `photos.zip.vantrel` is refused.
        own = own || (journal.folder && journal.name && *journal.folder == folder &&
                      name.starts_with(*journal.name));
        if (!own) return {};
        return format_error(
            "'{}' would be extracted onto {}, one of the archive's own files. Choose another "
            "destination. Nothing was modified",
            entry.path.string(), full.string());
    });
}

EngineError folder_required_error(const fs::path& path) {
    return format_error("{} is a file, but the archive requires a folder at that location",
                        path.string());
}

Status check_existing_objects(std::span<const Part> parts, const fs::path& destination) {
    FoldersOnTheWay folders;
    return for_each_entry(parts, [&](const PlanEntry& entry) -> Status {
        fs::path output = destination / entry.path;
        if (entry.kind.is_file()) {
            fs::path working = output;
            working += kWorkingSuffix;
            if (object_exists(working))
                return format_error(
                    "{} already exists. Vantrel first writes '{}' under that name and does not "
                    "replace a file it did not create. Move it or choose another destination. "
                    "Nothing was modified",
                    working.string(), entry.path.string());
        }
        // Links are not followed here, so a link to a folder does not count as the folder an entry
        // needs. An existing file at a file entry's place passes: only a mismatch between folder
        // and non-folder is refused.
        if (auto st = metadata_no_follow(output)) {
            bool real_folder = S_ISDIR(st->st_mode);
            if (entry.kind.is_folder() && !real_folder) return folder_required_error(output);
            if (!entry.kind.is_folder() && real_folder)
                return format_error(
                    "{} is a folder, but the archive has a file at that location. Move the "
                    "folder or choose another destination",
                    output.string());
        }
        return folders.walk(entry.path, [&](const fs::path& folder) -> Status {
            fs::path on_way = destination / folder;
            if (object_exists(on_way) && !is_real_folder(on_way)) return folder_required_error(on_way);
            return {};
        });
    });
}

}  // namespace

// Climbs to the nearest existing object and judges that one. For `/data/new/out` with only `/data`
// present, `/data` must be a folder that can be written.
Status check_destination_folder(const fs::path& destination, bool omit_ending) {
    fs::path p = destination;
    while (!object_exists(p)) {
        fs::path parent = p.parent_path();
        // A relative path such as `new/out` runs out of parents without meeting an object, which
        // counts as free.
        if (parent.empty() || parent == p) return {};  // nothing in the way: it can be created
        p = std::move(parent);
    }
    std::string_view ending = omit_ending ? "" : ". Nothing was modified";
    auto followed = platform::stat_path(p);
    if (followed.ok() && S_ISDIR(followed->st_mode)) {
        // A folder on a read-only disk, or one this user may not write, takes
        // no file: said now, before a journal is made for an extraction that
        // cannot write its first file.
        const Status writable = platform::check_folder_writable(p);
        const int code = writable ? 0 : writable.error().sys_code();
        // Only a read-only file system or a lack of permission refuses here; any other error code
        // from the probe lets the destination pass.
        if (code != EROFS && code != EACCES && code != EPERM) return {};
        if (p == destination)
            return format_error("the destination {} cannot be written ({}). Choose another destination folder{}",
                                destination.string(), std::strerror(code), ending);
        return format_error("the destination {} cannot be created: {} cannot be written ({}). Choose another "
                            "destination folder{}",
                            destination.string(), p.string(), std::strerror(code), ending);
    }

    // Looks at the object itself, not its target, only to word the message: a link that does not
    // lead to a folder is not called a file.
    auto own = metadata_no_follow(p);
    bool not_folder = own && (S_ISLNK(own->st_mode) || S_ISDIR(own->st_mode));
    std::string_view description = not_folder ? "is not a folder" : "is a file, not a folder";
    if (p == destination)
        return format_error("the destination {} {}{}", destination.string(), description, ending);
    return format_error("the destination {} cannot be created: {} {}{}", destination.string(),
                        p.string(), description, ending);
}

Status check_output_not_link(const fs::path& folder) {
    if (!is_link(folder)) return {};
    return format_error(
        "{} is a link, so files extracted there would land somewhere else. Remove the link, or "
        "choose the destination folder. Nothing was modified",
        folder.string());
}

Status check_no_link_in_path(std::span<const Part> parts, const fs::path& destination) {
    FoldersOnTheWay folders;
    return for_each_entry(parts, [&](const PlanEntry& entry) -> Status {
        return folders.walk(entry.path, [&](const fs::path& folder) -> Status {
            fs::path on_way = destination / folder;
            if (!is_link(on_way)) return {};
            return format_error("{} is a link, and '{}' would be extracted through it. Nothing "
                                "was modified",
                                on_way.string(), entry.path.string());
        });
    });
}

Status check_output_conflicts(std::span<const Part> parts, const VolumeList& volumes,
                              const fs::path& destination) {
    // This lookup follows links, so a destination that is a link to an existing folder is still
    // checked.
    if (!platform::stat_path(destination).ok()) return {};  // not there yet: nothing can conflict
    if (auto canonical = canonical_path(destination))
        VT_TRY(check_own_files(parts, volumes, *canonical));
    return check_existing_objects(parts, destination);
}

Status check_output_path_length(std::span<const Part> parts, const fs::path& destination) {
    return for_each_entry(parts, [&](const PlanEntry& entry) -> Status {
        std::optional<std::string_view> reason;
        // The lambda keeps the reason for the component that stopped the search, and the message
        // below reads it.
        if (entry.path.any_component([&](std::string_view component) {
                reason = check_windows_name(component);
                return reason.has_value();
            }))
            return format_error("'{}' cannot be created at this location: {}. The archive was "
                                "not modified",
                                entry.path.string(), *reason);
        // A file is first written under its working name, which must fit too.
        size_t length = (destination / entry.path).native().size() +
                        (entry.kind.is_file() ? kWorkingSuffix.size() : 0);
        // For `/data/out` and the file `a.txt`, 15 bytes plus 13 for the working ending give 28. A
        // total of exactly 4095 is accepted.
        if (length <= max_output_path_bytes) return {};
        return format_error(
            "'{}' cannot be created in {}: the full path would be longer than this system "
            "allows. The archive was not modified. Extract to a folder with a shorter path",
            entry.path.string(), destination.string());
    });
}

// The link check comes before the conflict check, which compares folders as text and would miss an
// archive file reached through a link. The caller should go on with the returned path, since that
// is the one the checks were made against.
Result<fs::path> check_new_destination(std::span<const Part> parts, const VolumeList& volumes,
                                       const CaseState& case_state,
                                       const fs::path& destination) {
    if (destination.empty()) return error_msg("cannot make an empty path absolute");
    // Links in the folder the user chose are followed here only, never below it.
    const fs::path absolute = platform::resolved_path(destination);

    VT_TRY(check_output_path_length(parts, absolute));
    VT_TRY(check_no_link_in_path(parts, absolute));
    VT_TRY(check_output_conflicts(parts, volumes, absolute));
    VT_TRY(check_case_rules(case_state, absolute));
    return absolute;
}

}  // namespace vantrel
