#include "core/engine/space_plan.h"

#include "core/archive/storage/file_space.h"
#include "core/archive/tar_stream.h"
#include "core/engine/batch.h"
#include "core/engine/case_rules.h"
#include "core/engine/destination.h"
#include "core/engine/disk_use.h"
#include "core/engine/output_probe.h"
#include "core/engine/own_outputs.h"
#include "core/engine/tar_stream_extract.h"
#include "core/folders/start_extraction.h"
#include "core/journal/folders_file.h"
#include "core/journal/journal_paths.h"
#include "core/journal/journal_record.h"
#include "core/session/outputs_record.h"
#include "platform/fs.h"

#include <fmt/format.h>

#include <algorithm>
#include <limits>

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using i128 = __int128;

constexpr uint64_t max_u64 = std::numeric_limits<uint64_t>::max();

uint64_t saturating_add(uint64_t a, uint64_t b) {
    uint64_t sum;
    return __builtin_add_overflow(a, b, &sum) ? max_u64 : sum;
}

uint64_t clamp_to_u64(i128 value) {
    if (value <= 0) return 0;
    return value > static_cast<i128>(max_u64) ? max_u64 : static_cast<uint64_t>(value);
}

i128 positive(i128 value) { return value > 0 ? value : 0; }

uint64_t round_down_4096(uint64_t size) { return size & ~uint64_t{4095}; }

bool single_plain_file(const Part& part) {
    return part.entries.size() == 1 && part.entries.front().kind.is_file() && !part.encrypted;
}

// A reader's failure counts as no range.
std::optional<StoredRange> reader_range(const ArchivePlan& plan, const Part& part) {
    auto range = plan.reader->stored_range(part);
    if (!range) return std::nullopt;
    return *range;
}

// The walk of a resumed compressed tar stands inside a file (or there is no stream).
bool resumed_inside_file(const Resume& resume) {
    return !resume.stream || std::holds_alternative<TarAt::File>(resume.stream->at.value);
}

fs::path working_name_of(const fs::path& output) {
    fs::path working = output;
    working += std::string(working_name_ending);
    return working;
}

std::optional<uint64_t> file_size_no_follow(const fs::path& path) {
    auto st = metadata_no_follow(path);
    if (!st) return std::nullopt;
    return static_cast<uint64_t>(st->st_size);
}

// Growth at the part's worst moment, and what it leaves behind.
struct PartGrowth {
    i128 peak = 0;
    i128 net = 0;
};

PartGrowth tar_stream_growth(ArchivePlan& plan, const TarStreamOpener& tar, const Part& part, i128 bytes,
                             bool resumed, bool in_place) {
    const StreamSpace& layout = tar.stream_layout();
    const SparseProbe& probe = sparse_probe_of(plan);
    const i128 written = plan.selection ? i128(rounded_part_size(part)) : i128(layout.total) + layout.links;
    if (!in_place) return {written, written};
    const i128 released_before = resumed ? i128(plan.resume->bit / 8) : 0;
    const i128 net = written + released_before - bytes;
    i128 growth = written;
    if (probe.releases)
        growth = std::min<i128>(layout.total, positive(layout.peak) + layout.largest_step + 2 * i128(probe.probe_size) +
                                                  in_place_slack_bytes);
    return {std::max(growth, net), net};
}

PartGrowth stored_range_growth(ArchivePlan& plan, const StoredRange& range, const Part& part, i128 bytes,
                               bool resumed, bool in_place) {
    const SparseProbe& probe = sparse_probe_of(plan);
    const i128 done = resumed ? i128(round_down_4096(plan.resume->written)) : 0;
    const i128 written = positive(i128(rounded_part_size(part)) - done);
    const i128 position = resumed ? i128(plan.resume->bit / 8) : i128(range.start);
    const i128 remaining = positive(i128(range.start) + range.size - position);
    if (!in_place) return {written, written};
    const i128 net = written + positive(position - range.start) - bytes;
    i128 growth = written;
    if (probe.releases)
        growth = std::min<i128>(written, positive(written - remaining) + (range.deflated ? written / 1024 : 0) +
                                             2 * i128(probe.probe_size) + in_place_slack_bytes);
    return {growth, net};
}

// Whether the run's first step covers every part, as the driver takes its
// steps: `space` is the free space above the reserve.
bool first_step_covers_all(ArchivePlan& plan, const DiskCounts& counts, uint64_t space, bool same_volume) {
    if (plan.parts.empty()) return false;
    if (const TarStreamOpener* tar = plan.reader->as_tar_stream()) {
        if (!same_volume || !sparse_probe_of(plan).releases) return true;
        // The last point lies at least the final step before the end; one
        // past the first spacing is one that a point commit takes.
        const StreamSpace& layout = tar->stream_layout();
        return layout.total < saturating_add(layout.largest_step, resume_point_spacing);
    }
    const Part& first = plan.parts.front();
    // As the driver sizes its first batch.
    std::vector<uint64_t> costs;
    for (const PartCost& cost : counts.part_costs) costs.push_back(cost.at_most());
    const uint64_t need = saturating_add(costs.front(), counts.commit);
    const bool resumed = plan.resume && plan.resume->unit == first.start;
    // A large entry written alone is released at its resume points.
    if (same_volume && (resumed || space < need) && part_stored_range(plan, 0, true)) return false;
    const uint64_t budget = std::min(std::max(need, min_batch_budget), space);
    return batch_end(costs, 0, budget > counts.commit ? budget - counts.commit : 0) == plan.parts.size();
}

// The journal a run of this plan writes, at its largest: every figure at its
// widest, a resume point with a full window, and the links of every part; on
// a resumed run at least the journal as it is, whose links stay in it.
uint64_t journal_bytes_at_most(const ArchivePlan& plan, const fs::path& destination, bool resume) {
    constexpr uint64_t widest = std::numeric_limits<uint64_t>::max();
    Journal journal;
    journal.format = std::string(plan.format);
    for (const Volume& volume : plan.volumes->list()) journal.parts.push_back(JournalPart{volume.path, widest});
    journal.output = destination;
    journal.tail_start = journal.total_size = journal.committed_len = widest;
    journal.tail_crc = UINT32_MAX;
    Resume point{widest, widest, widest, UINT32_MAX, std::nullopt};
    if (plan.reader->as_tar_stream()) {
        point.stream.emplace();
        point.stream->window.assign(32768, 0xff);
        point.stream->tar_pos = point.stream->block = point.stream->member_len = widest;
    }
    journal.resume = std::move(point);
    journal.replace = Replace{true, {}, {}};
    journal.folders = Saved{widest, UINT32_MAX};
    for (const fs::path& folder : plan.case_state.case_folders) journal.case_folders.push_back(folder.string());
    for (const auto& [folder, pair] : plan.case_state.collisions) journal.case_folders.push_back(folder.string());
    if (plan.selection) {
        journal.only.emplace();
        for (const fs::path& path : plan.selection->paths) journal.only->push_back(path.string());
    }
    journal.version = journal_format_for(journal);
    // A path that cannot be stored fails the start later; until then its bytes count escaped.
    uint64_t bytes = 4096;
    if (auto text = serialize_journal(journal)) bytes = text->size();
    else
        for (const JournalPart& part : journal.parts) bytes = saturating_add(bytes, 6 * part.path.native().size());
    if (resume)
        if (auto size = file_size_no_follow(journal_paths(first_volume_path(*plan.volumes)).journal))
            bytes = std::max(bytes, *size);
    return saturating_add(bytes, link_record_bytes(plan.parts, 0, plan.parts.size()));
}

// A file written by replacing: its old and new copies, each rounded up.
uint64_t replaced_file_bytes(uint64_t size, const DiskUnits& units) { return 2 * round_up_to(size, units.block); }

struct OutputRecordCost {
    uint64_t bytes = 0;
    uint64_t inodes = 0;
};

// The outputs record a fresh start writes, with the folders it makes, where it
// lies on the destination's file system.
OutputRecordCost output_record_cost(const ArchivePlan& plan, const fs::path& destination, const DiskUnits& units) {
    const fs::path archive = first_volume_path(*plan.volumes);
    auto file = output_record_path(archive);
    if (!file || !on_same_volume(*file, destination)) return {};
    auto text = serialize_output_record(Record{archive, destination});
    OutputRecordCost cost{replaced_file_bytes(text ? text->size() : 8192, units), 1};
    for (fs::path folder = file->parent_path(); !folder.empty() && !platform::lstat_path(folder).ok();
         folder = folder.parent_path()) {
        if (units.folders_take_blocks) cost.bytes = saturating_add(cost.bytes, 2 * units.block);
        ++cost.inodes;
        if (folder == folder.parent_path()) break;
    }
    return cost;
}

// The folders a fresh start makes for the destination itself: it and those above it not there yet.
uint64_t missing_destination_folders(const fs::path& destination) {
    uint64_t count = 0;
    for (fs::path folder = platform::absolute_path(destination); !platform::lstat_path(folder).ok();
         folder = folder.parent_path()) {
        ++count;
        if (folder == folder.parent_path()) break;
    }
    return count;
}

// What the destination's file system takes for this plan beyond the entries' data.
DiskCounts disk_counts(const ArchivePlan& plan, const fs::path& destination, bool resume) {
    const DiskUnits units = disk_units_at(destination);
    DiskCounts counts;
    counts.unit = units.block;
    // A compressed tar walk checks the free space only before it begins, and a
    // write or create that finds no room makes the disk flush what it holds
    // for files not yet flushed (XFS): those holds are never refused there.
    const uint64_t unflushed = plan.reader->as_tar_stream() ? 0 : UINT64_MAX;
    counts.part_costs = part_disk_costs(plan.parts, units, unflushed);
    const uint64_t journal = journal_bytes_at_most(plan, destination, resume);
    counts.commit = commit_room(units, journal);
    counts.inodes = commit_inodes;
    for (const PartCost& cost : counts.part_costs) counts.inodes = saturating_add(counts.inodes, cost.inodes);
    if (resume) return counts;
    // The journal (written by replacing), the folders file, the outputs record and a split ZIP's marker.
    uint64_t side = replaced_file_bytes(journal, units);
    // The journal, the tail file, and the destination's folders.
    uint64_t side_inodes = 2 + missing_destination_folders(destination);
    if (auto folders = serialize_folders(new_folder_records(plan, destination)); folders && !folders->empty()) {
        side = saturating_add(side, replaced_file_bytes(folders->size(), units));
        ++side_inodes;
    }
    const OutputRecordCost record = output_record_cost(plan, destination, units);
    side = saturating_add(side, record.bytes);
    side_inodes += record.inodes;
    if (plan.format == "split-zip") {
        side = saturating_add(side, replaced_file_bytes(4096, units));
        ++side_inodes;
    }
    counts.side_files = side;
    counts.inodes = saturating_add(counts.inodes, side_inodes);
    return counts;
}

// What the cut a resume makes first gives back: the archive's bytes beyond
// the committed length that a stop between a commit and its cut left on the
// disk. An extraction cuts before it plans; counting them free here makes a
// plan that does not cut (check) the same plan.
uint64_t uncut_archive_bytes(const ArchivePlan& plan, uint64_t unit) {
    const VolumeSet& set = *plan.volumes;
    if (set.keeps_archive) return 0;
    const uint64_t committed = set.committed_len->load();
    uint64_t freed = 0;
    for (const Volume& volume : set.list()) {
        if (volume.start + volume.size <= committed) continue;
        auto st = platform::lstat_path(volume.path);
        if (!st.ok() || !S_ISREG(st->st_mode)) continue;
        const uint64_t allocated = static_cast<uint64_t>(st->st_blocks) * 512;
        // A volume wholly beyond the cut is deleted; the one that holds it keeps its first blocks.
        const uint64_t kept = volume.start >= committed ? 0 : round_up_to(committed - volume.start, unit);
        if (allocated > kept) freed = saturating_add(freed, allocated - kept);
    }
    return freed;
}

}  // namespace

uint64_t round_up_4096(uint64_t size) {
    if (size > max_u64 - 4095) return max_u64;
    return (size + 4095) & ~uint64_t{4095};
}

uint64_t rounded_part_size(const Part& part) {
    uint64_t sum = 0;
    for (const PlanEntry& entry : part.entries) sum = saturating_add(sum, round_up_4096(entry.size));
    return sum;
}

uint64_t part_entry_bytes(const Part& part) {
    uint64_t sum = 0;
    for (const PlanEntry& entry : part.entries) sum = saturating_add(sum, entry.size);
    return sum;
}

std::optional<StoredRange> part_stored_range(ArchivePlan& plan, size_t index, bool in_place) {
    const Part& part = plan.parts.at(index);
    if (plan.resume && plan.resume->unit == part.start)
        return single_plain_file(part) ? reader_range(plan, part) : std::nullopt;
    if (in_place && part_entry_bytes(part) >= min_released_entry_bytes && single_plain_file(part) &&
        sparse_probe_of(plan).releases)
        return reader_range(plan, part);
    return std::nullopt;
}

PeakNeed peak_space_need(ArchivePlan& plan, bool fresh_start, bool in_place, const DiskCounts& counts) {
    const i128 tail = round_up_to(clamp_to_u64(i128(volume_set_length(plan)) - plan.tail_start), counts.unit);
    const i128 side = fresh_start ? i128(counts.side_files) : 0;
    i128 current = fresh_start ? tail + side : 0;
    i128 peak = current;
    const TarStreamOpener* tar = plan.reader->as_tar_stream();

    for (size_t i = 0; i < plan.parts.size(); ++i) {
        const Part& part = plan.parts[i];
        const i128 bytes = i128(i == 0 ? plan.length : plan.parts[i - 1].start) - part.start;
        const bool resumed = plan.resume && plan.resume->unit == part.start;
        // What the disk takes for the part beyond its rounded size: larger
        // blocks, folders and names. It stays, as the files do.
        const uint64_t rounded = rounded_part_size(part);
        const bool counted = i < counts.part_costs.size();
        const i128 extra = counted ? positive(i128(counts.part_costs[i].kept) - rounded) : 0;
        // Held until the part's files are flushed, at the latest when it is committed.
        const i128 unflushed = counted ? i128(counts.part_costs[i].while_written) : 0;
        PartGrowth growth;
        if (tar) {
            growth = tar_stream_growth(plan, *tar, part, bytes, resumed, in_place);
        } else if (auto range = part_stored_range(plan, i, in_place)) {
            growth = stored_range_growth(plan, *range, part, bytes, resumed, in_place);
        } else {
            const i128 written = rounded;
            growth = {written, in_place ? written - bytes : written};
        }
        peak = std::max(peak, current + growth.peak + extra + unflushed + counts.commit);
        current += growth.net + extra;
    }
    // The bytes before the first part and the tail file go at the end as well.
    if (in_place) current -= tail + (plan.parts.empty() ? plan.length : plan.parts.back().start);
    current -= side;
    // Saturated rather than cut to 64 bits, so a peak beyond any disk never reads as a small one.
    return {clamp_to_u64(peak), current};
}

uint64_t bytes_left_to_extract(const ArchivePlan& plan) {
    uint64_t sum = 0;
    for (const Part& part : plan.parts) sum = saturating_add(sum, part_entry_bytes(part));
    if (plan.resume) sum = sum > plan.resume->written ? sum - plan.resume->written : 0;
    return sum;
}

uint64_t partial_file_size(const ArchivePlan& plan, const fs::path& destination) {
    if (!plan.resume || !resumed_inside_file(*plan.resume)) return 0;
    if (plan.parts.empty() || plan.parts.front().entries.empty()) return 0;
    const fs::path output = destination / plan.parts.front().entries.front().path;
    auto size = file_size_no_follow(working_name_of(output));
    if (!size) size = file_size_no_follow(output);
    if (!size) return 0;
    const uint64_t have = round_up_4096(*size), counted = round_up_4096(plan.resume->written);
    return have > counted ? have - counted : 0;
}

std::vector<std::pair<fs::path, uint64_t>> existing_output_files(const ArchivePlan& plan, const fs::path& destination,
                                                                 bool skip_resumed) {
    std::vector<std::pair<fs::path, uint64_t>> found;
    if (!plan.existing_outputs_own) return found;
    const PlanEntry* skipped = nullptr;
    if (skip_resumed && plan.resume && resumed_inside_file(*plan.resume) && !plan.parts.empty() &&
        !plan.parts.front().entries.empty())
        skipped = &plan.parts.front().entries.front();

    for (size_t k = 0; k < plan.parts.size(); ++k)
        for (const PlanEntry& entry : plan.parts[k].entries) {
            if (&entry == skipped || !entry.kind.is_file()) continue;
            const fs::path output = destination / entry.path;
            // A file at the output path itself is the job's only while it holds what the job wrote.
            auto st = metadata_no_follow(output);
            if (st && within_uncommitted_batch(k) && holds_extracted_output(entry, *st))
                found.emplace_back(output, round_up_4096(static_cast<uint64_t>(st->st_size)));
            auto working = metadata_no_follow(working_name_of(output));
            if (working && !S_ISDIR(working->st_mode) && !S_ISLNK(working->st_mode))
                found.emplace_back(working_name_of(output), round_up_4096(static_cast<uint64_t>(working->st_size)));
        }
    return found;
}

std::optional<std::string> in_place_blocker(const ArchivePlan& plan) {
    if (auto blocker = plan.reader->format_blocker()) return blocker;
    if (auto linked = find_multiply_linked_volume(*plan.volumes))
        return fmt::format("{} has another hard link, which extracting in place would empty as well", linked->string());
    return std::nullopt;
}

Result<uint64_t> available_space(const fs::path& path) {
    const fs::path nearest = nearest_existing_path(path);
    auto free = platform::free_space(nearest);
    if (!free) return std::move(free).error().add_context(fmt::format("reading free space of {}", nearest.string()));
    return *free;
}

bool on_same_volume(const fs::path& a, const fs::path& b) {
    auto root_a = volume_root(nearest_existing_path(a));
    auto root_b = volume_root(nearest_existing_path(b));
    return root_a && root_b && *root_a == *root_b;
}

Result<SpacePlan> estimate_space(ArchivePlan& plan, const fs::path& destination, bool resume, uint64_t keep_free,
                                 bool keep_archive) {
    VT_TRY(check_case_rules(plan.case_state, destination));
    VT_TRY(check_destination_folder(destination, resume));

    SpacePlan space;
    space.same_volume = on_same_volume(first_volume_path(*plan.volumes), destination);
    uint64_t existing = 0;
    for (const auto& [path, size] : existing_output_files(plan, destination, true))
        existing = saturating_add(existing, size);
    const uint64_t partial = partial_file_size(plan, destination);
    space.fresh_start = !resume;
    const DiskCounts counts = disk_counts(plan, destination, resume);
    // Where the archive lies on the destination's disk, its uncut bytes come back before the first part.
    const uint64_t uncut = resume && space.same_volume ? uncut_archive_bytes(plan, counts.unit) : 0;
    const uint64_t free = saturating_add(VT_TRY(available_space(destination)), uncut);

    const PeakNeed standard = peak_space_need(plan, space.fresh_start, false, counts);
    const PeakNeed in_place =
        resume && keep_archive ? standard : peak_space_need(plan, space.fresh_start, space.same_volume, counts);
    space.available = saturating_add(saturating_add(free, partial), existing);
    const i128 available = space.available;

    if (keep_archive) {
        const i128 tail = round_up_to(clamp_to_u64(i128(volume_set_length(plan)) - plan.tail_start), counts.unit);
        space.required = standard.peak;
        space.fits = available >= i128(standard.peak) + keep_free;
        space.available_after = clamp_to_u64(available - standard.final_change + (space.same_volume ? tail : 0));
    } else {
        const TarStreamOpener* tar = plan.reader->as_tar_stream();
        space.required = in_place.peak;
        space.fits = available >= i128(in_place.peak) + keep_free;
        space.available_after = clamp_to_u64(available - in_place.final_change);
        if (!space.fits && !tar)
            space.solid_block = std::any_of(plan.parts.begin(), plan.parts.end(), [&](const Part& part) {
                return part.entries.size() >= 2 && part_entry_bytes(part) > space.available;
            });
        space.no_release = space.same_volume && tar && !sparse_probe_of(plan).releases;
        space.released_at_end =
            first_step_covers_all(plan, counts, free > keep_free ? free - keep_free : 0, space.same_volume);
    }
    space.inodes_required = counts.inodes;
    space.inodes_available = VT_TRY(platform::free_inodes(destination));
    space.short_of_inodes = space.inodes_available && *space.inodes_available < space.inodes_required;
    if (space.short_of_inodes) space.fits = false;
    space.standard_need = standard.peak;
    space.in_place_need = in_place.peak;
    space.keep_free = keep_free;
    space.keep_archive = keep_archive;
    return space;
}

}  // namespace vantrel
