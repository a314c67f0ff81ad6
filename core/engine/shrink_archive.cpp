// The commit and release after a batch: the written files are checked where
// they now stand and their folders flushed, the journal is committed, and
// only then are the batch's archive bytes given back.
#include "core/engine/driver.h"
#include "core/engine/output_file.h"

#include "core/archive/storage/archive_space.h"
#include "core/journal/journal_files.h"
#include "core/shown_text.h"
#include "platform/fs.h"

#include <fmt/format.h>
#include <sys/stat.h>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <exception>
#include <set>
#include <vector>

namespace vantrel {

namespace fs = std::filesystem;

namespace {

Status check_written_file(const PlanEntry& entry, const fs::path& output) {
    const std::string shown = shown_path(entry.path);
    auto st = platform::lstat_path(output / entry.path);
    if (!st) {
        if (st.error().is_io(IoKind::NotFound))
            return format_error(
                "'{}' disappeared while it was extracted. Antivirus software sometimes removes files as they are "
                "written. The archive still holds it ({} bytes), so running the same command again extracts it",
                shown, entry.size);
        return std::move(st).error().add_context(fmt::format("checking '{}' after extracting it", shown));
    }
    if (!S_ISREG(st->st_mode))
        return format_error(
            "'{}' is no longer a file after it was extracted, but the archive has a file there. The archive still "
            "holds it, so move what is in its place away and run the same command again",
            shown);
    const auto length = static_cast<uint64_t>(st->st_size);
    if (length != entry.size)
        return format_error(
            "'{}' changed while it was extracted: the archive records {} bytes, but the file has {}. The archive "
            "still holds it, so move it away and run the same command again",
            shown, entry.size, length);
    return {};
}

// Thousands of small files make a long run of lstat calls: the pool shares
// them. The first failure in the plan's order is the one reported.
Status check_written_files(const std::vector<const PlanEntry*>& files, const fs::path& output) {
    std::vector<Status> checked(files.size());
    try {
        tbb::parallel_for(tbb::blocked_range<size_t>(0, files.size(), 64), [&](const tbb::blocked_range<size_t>& some) {
            for (size_t i = some.begin(); i < some.end(); ++i) checked[i] = check_written_file(*files[i], output);
        });
    } catch (const std::exception& e) {
        return error_msg(fmt::format("checking the extracted files: {}", e.what()));
    }
    for (Status& status : checked)
        if (!status) return std::move(status);
    return {};
}

}  // namespace

void add_entry_folders(const PlanEntry& entry, const fs::path& output, std::set<fs::path>& folders) {
    const fs::path base = output.has_filename() ? output : output.parent_path();
    for (fs::path folder = (base / entry.path).parent_path(); folder.native().size() >= base.native().size();
         folder = folder.parent_path()) {
        if (!folders.insert(folder).second || folder == base) break;
    }
}

Status sync_folders(const std::set<fs::path>& folders) {
    for (const fs::path& folder : folders)
        VT_TRY_CONTEXT(platform::sync_dir(folder), fmt::format("flushing {} to disk", folder.string()));
    return {};
}

Status shrink_archive(ExtractRequest& request, size_t first, size_t end, std::vector<Link> links,
                      const fs::path& output, bool folders_on_disk) {
    ArchivePlan& plan = request.plan;
    Journal& journal = request.journal;
    std::vector<const PlanEntry*> files;
    std::set<fs::path> folders;
    for (size_t k = first; k < end; ++k) {
        for (const PlanEntry& entry : plan.parts[k].entries) {
            if (entry.kind.is_file()) files.push_back(&entry);
            if (!folders_on_disk && (entry.kind.is_file() || entry.kind.is_folder()))
                add_entry_folders(entry, output, folders);
        }
    }
    VT_TRY(check_written_files(files, output));
    VT_TRY(sync_folders(folders));

    const uint64_t cut = plan.parts[end - 1].start;
    journal.committed_len = cut;
    journal.links.insert(journal.links.end(), std::make_move_iterator(links.begin()),
                         std::make_move_iterator(links.end()));
    journal.resume.reset();
    journal.done = end == plan.parts.size();
    plan.resume.reset();
    if (Status saved = save_journal(journal, request.paths); !saved)
        return disk_full_error(std::move(saved).error(), "the journal");

    if (journal.keep) return {};
    // Readers must not take the bytes being cut for data any more.
    plan.volumes->set_committed_len(cut);
    VT_TRY_CONTEXT(truncate_volume_set(*plan.volumes, cut), "shrinking the archive");
    if (request.on_archive_left) request.on_archive_left(cut);
    return {};
}

}  // namespace vantrel
