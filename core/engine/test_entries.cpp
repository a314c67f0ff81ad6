#include "core/engine/test_entries.h"

#include "core/engine/driver.h"
#include "core/engine/recorded_size.h"
#include "core/engine/selection.h"
#include "core/engine/space_plan.h"
#include "core/out_of_memory.h"
#include "core/shown_text.h"

#include <fmt/format.h>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vantrel {

namespace {

constexpr size_t test_buffer_size = size_t{1} << 20;
constexpr size_t listed_failures = 10;
constexpr std::string_view test_to_do = "test the archive";

bool stopped(const std::atomic<uint8_t>* stop) { return stop && stop->load() != 0; }

std::string shown_entry(const PlanEntry& entry) { return fmt::format("'{}'", shown_path(entry.path)); }

// What a sink and its siblings share: the caller's progress and stop flag, and
// the scratch buffers, lent for one entry or slice at a time, so that their
// number follows the threads reading at once rather than a block's pieces.
class TestScratch {
public:
    TestScratch(const TestProgress& progress, const std::atomic<uint8_t>* stop) : progress(progress), stop(stop) {}

    // Reads `data` to its end, counting on from `total` (where a slice begins
    // in its entry); the count at the end.
    Result<uint64_t> read_through(const PlanEntry& entry, ByteReader& data, uint64_t total) {
        return in_memory(test_to_do, [&]() -> Result<uint64_t> {
            Lent buffer(*this);
            return read_with(buffer, entry, data, total);
        });
    }

    const TestProgress& progress;
    const std::atomic<uint8_t>* const stop;

private:
    struct Lent;
    Result<uint64_t> read_with(Lent& buffer, const PlanEntry& entry, ByteReader& data, uint64_t total) {
        for (;;) {
            if (stopped(stop)) return paused();
            size_t n = VT_TRY_CONTEXT(data.read({buffer.bytes.get(), test_buffer_size}), shown_entry(entry));
            if (n == 0) return total;
            progress(n);
            total += n;
            // A stream that runs past its recorded size is damaged however it
            // goes on; reading it to its end would only waste time.
            if (entry.kind.is_file() && total > entry.size)
                return larger_than_recorded().add_context(shown_entry(entry));
        }
    }

    struct Lent {
        explicit Lent(TestScratch& scratch) : scratch(scratch) {
            {
                std::lock_guard lock(scratch.mutex_);
                if (!scratch.free_.empty()) {
                    bytes = std::move(scratch.free_.back());
                    scratch.free_.pop_back();
                }
            }
            if (!bytes) {
                allocation_fault_point();
                bytes = std::make_unique<std::byte[]>(test_buffer_size);
            }
        }
        ~Lent() {
            std::lock_guard lock(scratch.mutex_);
            scratch.free_.push_back(std::move(bytes));
        }
        TestScratch& scratch;
        std::unique_ptr<std::byte[]> bytes;
    };

    std::mutex mutex_;
    std::vector<std::unique_ptr<std::byte[]>> free_;
};

// A file whose slices several threads decode: each slice is read through as
// it comes, and the decoder's verdict on the whole (its joined CRC-32) is the
// entry's.
class TestSlices final : public EntrySlices {
public:
    TestSlices(const PlanEntry& entry, std::shared_ptr<TestScratch> scratch)
        : entry_(entry), scratch_(std::move(scratch)) {}

    Status take_slice(uint64_t offset, ByteReader& data) override {
        VT_TRY(scratch_->read_through(entry_, data, offset));
        return ok_status();
    }
    Status finish(Status checked) override { return std::move(checked).context(shown_entry(entry_)); }

private:
    const PlanEntry& entry_;
    const std::shared_ptr<TestScratch> scratch_;
};

class TestSink final : public EntrySink {
public:
    TestSink(const TestProgress& progress, const std::atomic<uint8_t>* stop)
        : scratch_(std::make_shared<TestScratch>(progress, stop)) {}
    explicit TestSink(std::shared_ptr<TestScratch> scratch) : scratch_(std::move(scratch)) {}

    Status take_entry(const PlanEntry& entry, ByteReader& data) override {
        const uint64_t total = VT_TRY(scratch_->read_through(entry, data, 0));
        if (entry.kind.is_file() && total < entry.size)
            return smaller_than_recorded().add_context(shown_entry(entry));
        return ok_status();
    }

    // Nothing decoded is kept, so siblings need nothing of their own.
    std::unique_ptr<EntrySink> sibling() override { return std::make_unique<TestSink>(scratch_); }
    Result<std::unique_ptr<EntrySlices>> take_entry_slices(const PlanEntry& entry) override {
        return std::unique_ptr<EntrySlices>(std::make_unique<TestSlices>(entry, scratch_));
    }

private:
    const std::shared_ptr<TestScratch> scratch_;
};

std::vector<EngineError> test_sequentially(const ArchivePlan& plan, const TestProgress& progress,
                                           const std::atomic<uint8_t>* stop, EntryStreams& streams) {
    TestSink sink(progress, stop);
    std::vector<EngineError> failures;
    auto walk = visit_parts_reversed(plan, [&](const Part& part) { return streams.decode_part(part, sink); });
    while (auto failure = walk.next_failure()) {
        if (stopped(stop)) break;
        failures.push_back(std::move(*failure));
    }
    return failures;
}

// Each run of parts has its own stream opener, sink and buffer; failures are
// kept by part index, so the list comes out in plan order.
Result<std::vector<EngineError>> test_in_parallel(const ArchivePlan& plan, const TestProgress& progress,
                                                  const std::atomic<uint8_t>* stop) {
    const size_t count = plan.parts.size();
    // A part without data (a 7z's files that have none) needs no decoder's threads.
    const size_t with_data = static_cast<size_t>(std::count_if(
        plan.parts.begin(), plan.parts.end(), [](const Part& part) { return part_entry_bytes(part) != 0; }));
    const uint32_t threads = threads_per_part(std::max<size_t>(with_data, 1), logical_processors());
    std::vector<std::optional<EngineError>> by_part(count);

    auto test_run = [&](size_t begin, size_t end) -> Status {
        std::unique_ptr<EntryStreams> streams = VT_TRY(plan.reader->entry_streams(threads));
        TestSink sink(progress, stop);
        for (size_t k = end; k-- > begin && !stopped(stop);) {
            Status decoded = streams->decode_part(part_to_decode(plan, plan.parts[k]), sink);
            if (!decoded) by_part[k] = std::move(decoded).error();
        }
        return ok_status();
    };
    // A run that cannot start fails each part of it that has no verdict yet.
    auto test_runs = [&] {
        tbb::parallel_for(tbb::blocked_range<size_t>(0, count, 1), [&](const tbb::blocked_range<size_t>& run) {
            Status ran;
            try {
                ran = in_memory(test_to_do, [&] { return test_run(run.begin(), run.end()); });
            } catch (const std::exception& e) {
                ran = error_msg(e.what());
            }
            if (ran) return;
            const bool memory = ran.error().is(ErrorKind::OutOfMemory);
            const std::string text = ran.error().full_text();
            for (size_t k = run.begin(); k < run.end(); ++k)
                if (!by_part[k]) by_part[k] = memory ? out_of_memory(test_to_do) : error_msg(text);
        });
        return ok_status();
    };
    try {
        VT_TRY(in_memory(test_to_do, test_runs));
    } catch (const std::exception& e) {
        return format_error("testing the archive: {}", e.what());
    }

    std::vector<EngineError> failures;
    for (auto& failure : by_part)
        if (failure) failures.push_back(std::move(*failure));
    return failures;
}

Status test_all(const ArchivePlan& plan, const TestProgress& progress, const std::atomic<uint8_t>* stop) {
    std::vector<EngineError> failures;
    if (plan.reader->sequential_only()) {
        std::unique_ptr<EntryStreams> streams = VT_TRY(plan.reader->entry_streams(1));
        failures = test_sequentially(plan, progress, stop, *streams);
    } else {
        failures = VT_TRY(test_in_parallel(plan, progress, stop));
    }
    // A stopped test has judged nothing: its partial failures say nothing either.
    if (stopped(stop)) return paused();
    if (failures.empty()) return ok_status();
    // A part that could not be decoded for want of memory was not judged:
    // the others' verdicts do not make the archive damaged for it.
    for (EngineError& failure : failures)
        if (failure.is(ErrorKind::OutOfMemory)) return std::move(failure);

    std::string message = fmt::format("{} damaged:", failures.size());
    for (size_t i = 0; i < std::min(failures.size(), listed_failures); ++i)
        message += "\n  " + failures[i].full_text();
    return damaged(error_msg(std::move(message)));
}

}  // namespace

uint32_t threads_per_part(size_t parts, unsigned processors) {
    const size_t p = std::max<size_t>(parts, 1);
    const size_t c = std::max<unsigned>(processors, 1);
    return c >= p ? static_cast<uint32_t>(c / p) : 1;
}

Status test_entries(const ArchivePlan& plan, const TestProgress& progress, const std::atomic<uint8_t>* stop) {
    return in_memory(test_to_do, [&] { return test_all(plan, progress, stop); });
}

}  // namespace vantrel
