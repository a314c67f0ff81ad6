/*
 * Chooses between flushing each file of a range of parts and flushing them together, and does the
 * latter by reducing file entries to their parent folders, and folders to their devices, so that
 * each device is synced once.
 */
#include "core/engine/batch_flush.h"

#include "platform/fs.h"

#include <fmt/format.h>
#include <sys/stat.h>

#include <map>
#include <set>

namespace vantrel {

namespace fs = std::filesystem;

FileFlush file_flush_for(const std::vector<Part>& parts, size_t first, size_t end) {
    size_t files = 0;
    // The limit is tested between parts, so a part is always counted to its end: with 40 and then
    // 30 files, the count stops at 70 and the answer is ByBatch.
    for (size_t k = first; k < end && files < batch_flush_min_files; ++k)
        for (const PlanEntry& entry : parts[k].entries)
            if (entry.kind.is_file()) ++files;
    return files >= batch_flush_min_files ? FileFlush::ByBatch : FileFlush::Each;
}

Status flush_batch_files(const std::vector<Part>& parts, size_t first, size_t end, const fs::path& output) {
    std::set<fs::path> folders;
    for (size_t k = first; k < end; ++k)
        for (const PlanEntry& entry : parts[k].entries)
            if (entry.kind.is_file()) folders.insert((output / entry.path).parent_path());
    // A folder inside the destination may be another file system's mount point.
    std::map<dev_t, fs::path> systems;
    for (const fs::path& folder : folders) {
        auto st = platform::lstat_path(folder);
        if (st) {
            // emplace keeps the first folder seen on a device; later ones there add no second
            // sync.
            systems.emplace(st->st_dev, folder);
        } else if (!st.error().is_io(IoKind::NotFound)) {
            return std::move(st).error().add_context(fmt::format("flushing {} to disk", folder.string()));
        }
    }
    for (const auto& [device, folder] : systems)
        VT_TRY_CONTEXT(platform::sync_file_system(folder), fmt::format("flushing {} to disk", folder.string()));
    return {};
}

}  // namespace vantrel
