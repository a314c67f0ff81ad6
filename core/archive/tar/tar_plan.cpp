/*
 * Measures a compressed tar by running its walker to the end, and turns the result into a plan.
 * The walk's events drive running totals: data and entry ends add to the bytes the extraction will
 * write, and resume points compare that total with the compressed bytes that could be released by
 * then. Hard links are sized after the walk and before the space of non-file entries is summed,
 * since that sum uses their sizes. The remaining functions set up progress, wrap failures and
 * build the single-part archive.
 */
#include "core/archive/tar/tar_plan.h"

#include "core/engine/path_keys.h"
#include "core/utf8.h"

#include <fmt/format.h>

#include <algorithm>
#include <filesystem>
#include <limits>

namespace vantrel {
namespace {

constexpr uint64_t space_unit = 4096;

uint64_t saturating_add(uint64_t a, uint64_t b) {
    return a > std::numeric_limits<uint64_t>::max() - b ? std::numeric_limits<uint64_t>::max() : a + b;
}

uint64_t round_up_space(uint64_t size) {
    uint64_t rest = size % space_unit;
    return rest == 0 ? size : saturating_add(size, space_unit - rest);
}

}  // namespace

void size_hard_links(std::vector<PlanEntry*> entries) {
    if (std::none_of(entries.begin(), entries.end(),
                     [](const PlanEntry* entry) { return entry->kind.hard_link_target() != nullptr; }))
        return;
    // Keys compare paths by their components, as links name their targets.
    PathKeyMap<uint64_t> file_sizes;
    // All files are gathered before any link is looked up, so a link may come before its target. A
    // later file of the same path overwrites the earlier size.
    for (const PlanEntry* entry : entries)
        if (entry->kind.is_file()) file_sizes[path_key(entry->path)] = entry->size;
    for (PlanEntry* entry : entries) {
        if (const auto* target = entry->kind.hard_link_target()) {
            auto found = file_sizes.find(path_key(*target));
            entry->size = found == file_sizes.end() ? 0 : found->second;
        }
    }
}

Result<TarPlan> plan_tar_stream(const ReadProgress& progress, const TarWalkerFactory& open_walker,
                                const std::optional<Resume>& resume) {
    // The resume point is a bit position; one inside a byte rounds down, so that byte counts as
    // not yet released.
    const uint64_t start = resume ? resume->bit / 8 : 0;
    std::unique_ptr<TarWalker> walker = VT_TRY(open_walker(resume));

    TarPlan plan;
    uint64_t total = 0, last_size = 0, at_last_point = 0, largest_step = 0;
    __int128 peak = 0;
    for (;;) {
        TarEvent event = VT_TRY(walker->next_event(std::numeric_limits<uint64_t>::max()));
        if (auto* header = std::get_if<TarEvent::Header>(&event.value)) {
            // Entries can follow each other from bytes decoded already, without a read.
            VT_TRY(check_planning_stop(progress));
            if (header->entry.kind.is_file()) last_size = header->entry.size;
            plan.entries.push_back(std::move(header->entry));
        } else if (auto* data = std::get_if<TarEvent::Data>(&event.value)) {
            total = saturating_add(total, data->bytes.size());
        } else if (event.is<TarEvent::EntryEnd>()) {
            // Space is counted in 4096-byte units: a 5000-byte file adds 5000 through its data and
            // 3192 here. Only files have an entry end, so last_size belongs to the file that just
            // ended.
            total = saturating_add(total, round_up_space(last_size) - last_size);
        } else if (event.is<TarEvent::Point>()) {
            std::optional<uint64_t> offset = walker->resume_offset();
            uint64_t freeable = offset && *offset >= start ? *offset - start : 0;
            // Signed, since more may be freeable than was written: 10 MiB written with 3 MiB
            // released needs 7 MiB, while 3 against 10 gives -7 and leaves the peak as it was.
            peak = std::max(peak, __int128{total} - __int128{freeable});
            largest_step = std::max(largest_step, total - at_last_point);
            at_last_point = total;
        } else {
            // The stretch after the last point counts as a step too.
            largest_step = std::max(largest_step, total - at_last_point);
            break;
        }
    }
    walker.reset();

    std::vector<PlanEntry*> entries;
    // These pointers hold only as long as plan.entries does not grow, so they are taken after the
    // walk.
    for (PlanEntry& entry : plan.entries) entries.push_back(&entry);
    size_hard_links(std::move(entries));

    uint64_t links = 0;
    for (const PlanEntry& entry : plan.entries)
        if (!entry.kind.is_file()) links = saturating_add(links, round_up_space(entry.size));
    plan.space = StreamSpace{peak, total, links, largest_step};
    return plan;
}

void start_stream_progress(const VolumeSet& volumes, const std::optional<Resume>& resume) {
    uint64_t end = recorded_length(volumes.list());
    uint64_t start = resume ? resume->bit / 8 : 0;
    volumes.progress->count.store(0);
    volumes.progress->total.store(end > start ? end - start : 0);
}

EngineError stream_planning_refusal(const VolumeSet& volumes, EngineError error) {
    // These two return as they are, without the damaged mark or the context.
    if (error.is(ErrorKind::Paused) || error.is(ErrorKind::OutOfMemory)) return error;
    if (!error.is(ErrorKind::Unsupported)) error = damaged(std::move(error));
    std::string name = utf8_lossy(first_volume_path(volumes).filename().native());
    return std::move(error).add_context(fmt::format("checking {} (nothing was changed)", name));
}

OpenedArchive single_stream_archive(std::vector<PlanEntry> entries, std::string_view format_name,
                                    std::unique_ptr<ArchiveFormat> format, const VolumeSet& volumes) {
    std::vector<Part> parts;
    parts.push_back(Part{std::move(entries), 0, 0, false});
    return OpenedArchive{std::move(parts), format_name, std::move(format), recorded_length(volumes.list())};
}

}  // namespace vantrel
