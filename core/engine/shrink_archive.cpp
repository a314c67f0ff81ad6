// The commit and release after a batch: the written files are checked where
// they now stand and their folders flushed, the journal is committed, and
// only then are the batch's archive bytes given back.
#include "core/engine/driver.h"
#include "core/engine/output_file.h"

#include "core/archive/storage/archive_space.h"
#include "core/journal/journal_files.h"
#include "core/out_of_memory.h"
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
// them. One result per entry, in the entries' order.
template <typename Check>
Result<std::vector<typename Check::Outcome>> check_on_pool(const std::vector<const PlanEntry*>& entries, const Check& check) {
    std::vector<typename Check::Outcome> checked(entries.size());
    try {
        tbb::parallel_for(tbb::blocked_range<size_t>(0, entries.size(), 64), [&](const tbb::blocked_range<size_t>& some) {
            for (size_t i = some.begin(); i < some.end(); ++i) checked[i] = check(*entries[i]);
        });
    } catch (const std::bad_alloc&) {
        return out_of_memory("check the extracted files");
    } catch (const std::exception& e) {
        return error_msg(fmt::format("checking the extracted files: {}", e.what()));
    }
    return checked;
}

// The first failure in the plan's order is the one reported.
Status check_written_files(const std::vector<const PlanEntry*>& files, const fs::path& output) {
    struct Written {
        using Outcome = Status;
        const fs::path& output;
        Status operator()(const PlanEntry& entry) const { return check_written_file(entry, output); }
    };
    std::vector<Status> checked = VT_TRY(check_on_pool(files, Written{output}));
    for (Status& status : checked)
        if (!status) return std::move(status);
    return {};
}

constexpr size_t max_listed_missing = 5;

// Whether an earlier run's output is still what it wrote; `error` only when
// the output cannot be looked at.
struct Presence {
    bool present = true;
    Status error;
};

Presence extracted_output_presence(const PlanEntry& entry, const fs::path& output) {
    auto st = platform::lstat_path(output / entry.path);
    if (!st) {
        if (st.error().is_io(IoKind::NotFound)) return {false, {}};
        return {true, std::move(st).error().add_context(fmt::format("checking '{}'", shown_path(entry.path)))};
    }
    if (entry.kind.is_folder()) return {S_ISDIR(st->st_mode), {}};
    return {S_ISREG(st->st_mode) && static_cast<uint64_t>(st->st_size) == entry.size, {}};
}

// The files and folders earlier runs extracted, which the archive no longer
// holds: releasing its last part would report as extracted what is lost.
// Links are made by the end steps, so they are not there yet.
Status check_extracted_outputs(const std::vector<Part>& extracted, const fs::path& output) {
    std::vector<const PlanEntry*> entries;
    for (const Part& part : extracted)
        for (const PlanEntry& entry : part.entries)
            if (entry.kind.is_file() || entry.kind.is_folder()) entries.push_back(&entry);
    struct Check {
        using Outcome = Presence;
        const fs::path& output;
        Presence operator()(const PlanEntry& entry) const { return extracted_output_presence(entry, output); }
    };
    std::vector<Presence> checked = VT_TRY(check_on_pool(entries, Check{output}));
    size_t missing = 0;
    std::string names;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (!checked[i].error) return std::move(checked[i].error);
        if (checked[i].present) continue;
        if (++missing <= max_listed_missing)
            names += fmt::format("{}'{}'", missing == 1 ? "" : ", ", shown_path(entries[i]->path));
    }
    if (missing == 0) return {};
    if (missing > max_listed_missing) names += fmt::format(" and {} more", missing - max_listed_missing);
    const char* them = missing == 1 ? "it" : "them";
    return format_error(
        "{} extracted earlier {} missing from {} or changed since: {}. The archive no longer holds {}, so the rest "
        "of it was kept. Put {} back and run the same command to complete the extraction, or run restore to turn the "
        "rest back into an archive of the entries not yet extracted",
        missing == 1 ? std::string("1 entry") : fmt::format("{} entries", missing), missing == 1 ? "is" : "are",
        shown_path(output), names, them, them);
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
    const bool last = end == plan.parts.size();
    if (last && !journal.keep) VT_TRY(check_extracted_outputs(plan.extracted, output));

    const uint64_t cut = plan.parts[end - 1].start;
    // A commit that fails leaves the journal as the disk holds it, which is what a stop reports.
    const uint64_t committed_before = journal.committed_len;
    const size_t links_before = journal.links.size();
    std::optional<Resume> resume_before = std::move(journal.resume);
    const bool done_before = journal.done;
    journal.committed_len = cut;
    journal.links.insert(journal.links.end(), std::make_move_iterator(links.begin()),
                         std::make_move_iterator(links.end()));
    journal.resume.reset();
    journal.done = last;
    plan.resume.reset();
    if (Status saved = save_journal(journal, request.paths); !saved) {
        journal.committed_len = committed_before;
        journal.links.resize(links_before);
        journal.resume = std::move(resume_before);
        journal.done = done_before;
        plan.resume = journal.resume;
        return disk_full_error(std::move(saved).error(), "the journal");
    }

    if (journal.keep) return {};
    // Readers must not take the bytes being cut for data any more.
    plan.volumes->set_committed_len(cut);
    VT_TRY_CONTEXT(truncate_volume_set(*plan.volumes, cut), "shrinking the archive");
    if (request.on_archive_left) request.on_archive_left(cut);
    return {};
}

}  // namespace vantrel
