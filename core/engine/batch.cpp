#include "core/engine/batch.h"

#include "core/engine/batch_flush.h"
#include "core/engine/disk_use.h"
#include "core/engine/format_bytes.h"
#include "core/engine/selection.h"
#include "core/engine/space_plan.h"
#include "core/engine/test_entries.h"
#include "core/journal/journal_record.h"
#include "core/out_of_memory.h"
#include "platform/fs.h"

#include <fmt/format.h>
#include <tbb/blocked_range.h>
#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <exception>
#include <limits>
#include <optional>

namespace vantrel {

namespace fs = std::filesystem;

namespace {

uint64_t saturating_add(uint64_t a, uint64_t b) {
    return a > std::numeric_limits<uint64_t>::max() - b ? std::numeric_limits<uint64_t>::max() : a + b;
}

// Enough runs per processor that workers finishing early find more to take.
constexpr size_t runs_per_processor = 4;

EngineError opening_error(const EngineError& error) {
    if (error.is(ErrorKind::OutOfMemory)) return out_of_memory(decode_to_do);
    return format_error("opening the archive: {}", error.full_text());
}

const std::vector<fs::path>* selected_paths(const ArchivePlan& plan) {
    return plan.selection ? &plan.selection->paths : nullptr;
}

// What one part of a parallel batch gave.
struct PartOutcome {
    std::vector<Link> links;
    std::optional<EngineError> error;
};

// A failure that is not a pause ends the batch; a pause only marks it.
Result<StepEnd> end_of_decoding(std::optional<EngineError> error, std::string_view what) {
    if (!error) return StepEnd::Done;
    if (has_interrupted_cause(*error)) return StepEnd::Paused;
    return disk_full_error(std::move(*error), what);
}

Result<StepEnd> decode_sequentially(ExtractRequest& request, size_t first, size_t end, const fs::path& output,
                                    FileFlush flush, std::string_view what, std::vector<Link>& links) {
    ArchivePlan& plan = request.plan;
    ExtractSink sink(output, request.pause, &request.on_progress, selected_paths(plan));
    sink.flush = flush;
    auto streams = plan.reader->entry_streams(1);
    if (!streams) return opening_error(streams.error());
    // Ascending archive order: the plan holds the archive's end first.
    for (size_t k = end; k-- > first;) {
        Status decoded = (*streams)->decode_part(part_to_decode(plan, plan.parts[k]), sink);
        if (!decoded) return end_of_decoding(std::move(decoded).error(), what);
    }
    links = std::move(sink.links);
    return StepEnd::Done;
}

// The read buffer of each worker of a parallel batch, handed from run to run.
using WorkerBuffers = tbb::enumerable_thread_specific<ReadBuffer>;

// The worker's buffer, or a new one while an earlier run of the same worker
// holds it (a run may take on another while it waits for nested work).
ReadBuffer take_buffer(ReadBuffer& kept) {
    if (kept.size() == extract_buffer_size) return std::move(kept);  // leaves `kept` empty
    return ReadBuffer(extract_buffer_size);
}

void decode_run(const ExtractRequest& request, const fs::path& output, FileFlush flush, uint32_t threads_per_part,
                PartRun run, std::vector<PartOutcome>& outcomes, size_t first, ReadBuffer& kept) {
    const ArchivePlan& plan = request.plan;
    ExtractSink sink(output, request.pause, &request.on_progress, selected_paths(plan), take_buffer(kept));
    sink.flush = flush;
    auto streams = plan.reader->entry_streams(threads_per_part);
    for (size_t k = run.begin; k < run.end; ++k) {
        PartOutcome& outcome = outcomes[k - first];
        if (!streams) {
            outcome.error = opening_error(streams.error());
            continue;
        }
        Status decoded = (*streams)->decode_part(part_to_decode(plan, plan.parts[k]), sink);
        if (!decoded) outcome.error = std::move(decoded).error();
        outcome.links = std::move(sink.links);
        sink.links.clear();
    }
    if (kept.empty()) kept = std::move(sink.buffer);
}

Result<StepEnd> decode_in_parallel(ExtractRequest& request, size_t first, size_t end, const fs::path& output,
                                   FileFlush flush, std::string_view what, std::vector<Link>& links) {
    const size_t count = end - first;
    const unsigned processors = logical_processors();
    // A part without data (a 7z's files that have none) needs no decoder's threads.
    size_t with_data = 0;
    for (size_t k = first; k < end; ++k)
        if (part_entry_bytes(request.plan.parts[k]) != 0) ++with_data;
    const uint32_t threads = threads_per_part(std::max<size_t>(with_data, 1), processors);
    const std::vector<PartRun> runs = batch_runs(request.plan.parts, first, end, processors);
    std::vector<PartOutcome> outcomes(count);
    WorkerBuffers buffers;
    try {
        tbb::parallel_for(tbb::blocked_range<size_t>(0, runs.size(), 1), [&](const tbb::blocked_range<size_t>& some) {
            for (size_t r = some.begin(); r < some.end(); ++r) {
                std::optional<EngineError> failed;
                try {
                    Status ran = in_memory(extract_to_do, [&] {
                        decode_run(request, output, flush, threads, runs[r], outcomes, first, buffers.local());
                        return ok_status();
                    });
                    if (!ran) failed = std::move(ran).error();
                } catch (const std::exception& e) {
                    failed = error_msg(e.what());
                }
                if (!failed) continue;
                const bool memory = failed->is(ErrorKind::OutOfMemory);
                for (size_t k = runs[r].begin; k < runs[r].end; ++k)
                    if (!outcomes[k - first].error)
                        outcomes[k - first].error = memory ? out_of_memory(extract_to_do) : error_msg(failed->full_text());
            }
        }, tbb::simple_partitioner());
    } catch (const std::bad_alloc&) {
        return out_of_memory(extract_to_do);
    } catch (const std::exception& e) {
        return error_msg(fmt::format("decoding {}: {}", what, e.what()));
    }

    bool paused_seen = false;
    for (PartOutcome& outcome : outcomes) {
        if (outcome.error) {
            if (has_interrupted_cause(*outcome.error)) {
                paused_seen = true;
                continue;
            }
            return disk_full_error(std::move(*outcome.error), what);
        }
        links.insert(links.end(), std::make_move_iterator(outcome.links.begin()),
                     std::make_move_iterator(outcome.links.end()));
    }
    if (paused_seen) return StepEnd::Paused;
    return StepEnd::Done;
}

}  // namespace

size_t batch_end(const std::vector<uint64_t>& costs, size_t first, uint64_t budget) {
    const size_t limit = std::min(costs.size(), first + max_batch_parts);
    uint64_t sum = costs[first];
    for (size_t j = first + 1; j < limit; ++j) {
        sum = saturating_add(sum, costs[j]);
        if (sum > budget) return j;
    }
    return limit;
}

std::vector<PartRun> batch_runs(const std::vector<Part>& parts, size_t first, size_t end, unsigned processors) {
    const size_t count = end - first;
    const size_t target_runs = size_t{std::max(processors, 1u)} * runs_per_processor;
    const size_t most_parts = (count + target_runs - 1) / target_runs;
    uint64_t total = 0;
    for (size_t k = first; k < end; ++k) total = saturating_add(total, rounded_part_size(parts[k]));
    const uint64_t most_bytes = std::max<uint64_t>(1, total / target_runs);

    std::vector<PartRun> runs;
    PartRun run{first, first};
    uint64_t bytes = 0;
    for (size_t k = first; k < end; ++k) {
        bytes = saturating_add(bytes, rounded_part_size(parts[k]));
        run.end = k + 1;
        if (run.end - run.begin >= most_parts || bytes >= most_bytes) {
            runs.push_back(run);
            run = PartRun{run.end, run.end};
            bytes = 0;
        }
    }
    if (run.end > run.begin) runs.push_back(run);
    return runs;
}

uint64_t batch_commit_room(const ExtractRequest& request, const DiskUnits& disk, size_t first, size_t end) {
    // A journal that cannot be written says so at its commit; here it counts as none.
    auto text = serialize_journal(request.journal);
    const uint64_t journal = text ? text->size() : 0;
    return commit_room(disk, saturating_add(journal, link_record_bytes(request.plan.parts, first, end)));
}

Result<StepEnd> extract_batch(ExtractRequest& request, const RunCosts& costs, size_t first, const fs::path& output,
                              size_t& next) {
    ArchivePlan& plan = request.plan;
    const uint64_t available = VT_TRY(space_above_reserve(request, output));
    // The commit's room is that of the largest batch this one could be.
    const size_t limit = std::min(plan.parts.size(), first + max_batch_parts);
    const uint64_t room = batch_commit_room(request, costs.disk, first, limit);
    const uint64_t need = saturating_add(costs.parts.at(first), room);
    if (need > available)
        return no_space(fmt::format(
            "not enough disk space to continue: {} requires {} and {} is available ({} reserved).\n{} more is "
            "required. Progress is saved; free up space and resume the extraction.",
            describe_part(plan.parts[first]), format_bytes(need), format_bytes(available),
            format_bytes(request.keep_free), format_bytes(need - available)));

    const std::optional<uint64_t> inodes = VT_TRY(platform::free_inodes(output));
    if (inodes && *inodes < saturating_add(costs.part_inodes.at(first), commit_inodes))
        return no_space(fmt::format(
            "not enough disk space to continue: the disk has room for {} more files; {} needs {}. Progress is "
            "saved; delete some files on the disk and resume the extraction.",
            *inodes, describe_part(plan.parts[first]), saturating_add(costs.part_inodes[first], commit_inodes)));

    const uint64_t budget = std::min(std::max(need, min_batch_budget), available);
    size_t end = batch_end(costs.parts, first, budget - room);
    if (inodes) end = std::min(end, batch_end(costs.part_inodes, first, *inodes - commit_inodes));
    const std::string what = describe_batch(plan.parts, first, end);

    std::vector<Link> links;
    const FileFlush flush = file_flush_for(plan.parts, first, end);
    Result<StepEnd> decoded = plan.reader->sequential_only()
                                  ? decode_sequentially(request, first, end, output, flush, what, links)
                                  : decode_in_parallel(request, first, end, output, flush, what, links);
    if (!decoded || *decoded == StepEnd::Paused) return decoded;
    // Data and renames reach the disk before the commit; a full disk may
    // only show now, when the written-back data finds no room.
    if (flush == FileFlush::ByBatch)
        if (Status flushed = flush_batch_files(plan.parts, first, end, output); !flushed)
            return disk_full_error(std::move(flushed).error(), what);

    VT_TRY(shrink_archive(request, first, end, std::move(links), output));
    next = end;
    return StepEnd::Done;
}

}  // namespace vantrel
