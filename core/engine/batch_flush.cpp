#include "core/engine/batch_flush.h"

#include "platform/file.h"
#include "platform/fs.h"

#include <fmt/format.h>
#include <sys/stat.h>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <exception>
#include <map>
#include <optional>
#include <set>

namespace vantrel {

namespace fs = std::filesystem;

namespace {

std::string flushing(const fs::path& path) { return fmt::format("flushing {} to disk", path.string()); }

Status flush_file(const fs::path& path) {
    // Only a regular file is opened: a pipe put in its place would block the open.
    auto st = platform::lstat_path(path);
    if (!st) return st.error().is_io(IoKind::NotFound) ? Status{} : Status{std::move(st).error()};
    if (!S_ISREG(st->st_mode)) return {};
    auto file = platform::File::open_read(path);
    if (!file) return file.error().is_io(IoKind::NotFound) ? Status{} : Status{std::move(file).error()};
    return file->sync();
}

// Each file's own fsync, in parallel; the first failure in entry order is the result.
Status flush_each(const std::vector<fs::path>& files) {
    std::vector<std::optional<EngineError>> errors(files.size());
    try {
        tbb::parallel_for(tbb::blocked_range<size_t>(0, files.size()), [&](const tbb::blocked_range<size_t>& run) {
            for (size_t k = run.begin(); k < run.end(); ++k)
                if (Status flushed = flush_file(files[k]); !flushed) errors[k] = std::move(flushed).error();
        });
    } catch (const std::exception& e) {
        return error_msg(fmt::format("flushing the extracted files to disk: {}", e.what()));
    }
    for (size_t k = 0; k < files.size(); ++k)
        if (errors[k]) return std::move(*errors[k]).add_context(flushing(files[k]));
    return {};
}

}  // namespace

Status flush_batch_files(const std::vector<Part>& parts, size_t first, size_t end, const fs::path& output) {
    std::vector<fs::path> files;
    for (size_t k = first; k < end; ++k)
        for (const PlanEntry& entry : parts[k].entries)
            if (entry.kind.is_file()) files.push_back(output / entry.path);
    if (files.empty()) return {};
    if (files.size() < whole_file_system_flush_files) return flush_each(files);
    // Every file and folder of each file system the batch wrote to (a folder
    // inside the destination may be another file system's mount point), the
    // batch's renames included.
    std::set<fs::path> folders;
    for (const fs::path& file : files) folders.insert(file.parent_path());
    std::map<dev_t, fs::path> systems;
    for (const fs::path& folder : folders) {
        auto st = platform::lstat_path(folder);
        if (st) {
            systems.emplace(st->st_dev, folder);
        } else if (!st.error().is_io(IoKind::NotFound)) {
            return std::move(st).error().add_context(flushing(folder));
        }
    }
    for (const auto& [device, folder] : systems)
        VT_TRY_CONTEXT(platform::sync_file_system(folder), flushing(folder));
    return {};
}

}  // namespace vantrel
