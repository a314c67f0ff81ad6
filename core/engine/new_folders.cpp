/*
 * Finds which folders an extraction would have to create, and later removes the ones left empty.
 * The set of outermost missing folders has to be taken before any folder is made; afterwards it
 * marks how far up the removal may climb.
 */
#include "core/engine/new_folders.h"

#include "platform/fs.h"

#include <sys/stat.h>

#include <unordered_set>

namespace vantrel {

namespace fs = std::filesystem;

namespace {

enum class Found { Folder, Missing, Other };

// A link to a folder counts as Other, and so does a path whose status fails for a reason besides
// not existing, so neither is recorded as missing.
Found look_up(const fs::path& path) {
    auto stat = platform::lstat_path(path);
    if (stat) return S_ISDIR(stat->st_mode) ? Found::Folder : Found::Other;
    return stat.error().is_io(IoKind::NotFound) ? Found::Missing : Found::Other;
}

}  // namespace

std::vector<fs::path> outermost_missing_folders(const std::vector<Part>& parts, const fs::path& destination) {
    const fs::path output = platform::absolute_path(destination);
    if (look_up(output) == Found::Missing) {
        // Climbs to the highest missing ancestor: for "/a/b/c" with only "/a" present, the result
        // is "/a/b". Nothing inside needs a look, since it all lies below that folder.
        fs::path top = output;
        while (top.has_relative_path() && look_up(top.parent_path()) == Found::Missing) top = top.parent_path();
        return {top};
    }
    std::vector<fs::path> missing;
    // Remember earlier answers across entries. With "x" missing, "x/y/1" records "x" and stops;
    // "x/z/2" then stops at "x" without adding it again.
    std::unordered_set<std::string> folders, seen_missing;
    for (const Part& part : parts)
        for (const PlanEntry& entry : part.entries) {
            const fs::path relative = entry.kind.is_folder() ? fs::path(entry.path) : fs::path(entry.path).parent_path();
            fs::path at = output;
            for (const fs::path& component : relative) {
                at /= component;
                if (seen_missing.contains(at.native())) break;
                if (folders.contains(at.native())) continue;
                const Found found = look_up(at);
                if (found == Found::Folder) {
                    folders.insert(at.native());
                    continue;
                }
                // A file or a link in the way stops the run there; nothing below it is made.
                if (found == Found::Missing) {
                    seen_missing.insert(at.native());
                    missing.push_back(at);
                }
                break;
            }
        }
    return missing;
}

// Compares path text, so `folder` must be written in the same absolute form as the set. A member
// of the set counts as below itself. The root is its own parent, hence the break.
bool below_missing_folder(const fs::path& folder, const std::set<fs::path>& outermost) {
    for (fs::path at = folder; !at.empty(); at = at.parent_path()) {
        if (outermost.contains(at)) return true;
        if (!at.has_relative_path()) break;
    }
    return false;
}

// Climbs from the inside out and includes the outermost folder: with "/out/x" in the set,
// "/out/x/y" removes "y", then "x", and stops at "/out". A folder already gone does not end the
// climb.
void remove_empty_made_folders(const fs::path& folder, const std::set<fs::path>& outermost) {
    for (fs::path at = folder; below_missing_folder(at, outermost); at = at.parent_path()) {
        Status removed = platform::remove_dir(at);
        // One that is not empty keeps every folder above it.
        if (!removed && !removed.error().is_io(IoKind::NotFound)) return;
        if (!at.has_relative_path()) return;
    }
}

}  // namespace vantrel
