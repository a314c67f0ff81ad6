// One deflate stream coded in parallel chunks, as pigz does: each chunk is
// coded on its own (libdeflate) and all but the last end on a byte
// boundary with no last-block mark, so the chunks join into one stream. The
// bytes depend only on the input, the level and the fixed chunk size, never
// on the number of threads.
#pragma once

#include "core/result.h"
#include "pack/coder_watch.h"

#include <tbb/task_group.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace vantrel {

// Large enough that coding each chunk without the window before it costs
// little: under 2 % on text, nothing on binaries.
inline constexpr size_t deflate_chunk_size = 256 * 1024;

class ParallelDeflate {
public:
    using Sink = std::function<Status(std::span<std::byte>)>;

    // Raw deflate at `level` (0 to 9, as zlib's); the coded bytes go to
    // `sink` in input order. Every chunk checks the watch before it is coded
    // and counts itself after.
    ParallelDeflate(int level, Sink sink, CoderWatch watch = {});
    ~ParallelDeflate();
    ParallelDeflate(const ParallelDeflate&) = delete;
    ParallelDeflate& operator=(const ParallelDeflate&) = delete;

    Status write(std::span<const std::byte> bytes);
    // Codes what is left and ends the stream. Running out of memory, here or
    // on the pool, is an error of the stream ("deflate_alloc" fault step).
    Status finish();

private:
    Status gather(std::span<const std::byte> bytes);
    // One run of chunks coded together on the pool.
    struct Batch {
        std::vector<std::vector<std::byte>> chunks;
        std::vector<std::optional<Result<std::vector<std::byte>>>> coded;
        // Held by pointer: a task group's own destructor may throw, which a sink's must not.
        std::unique_ptr<tbb::task_group> group = std::make_unique<tbb::task_group>();
    };

    // Starts coding the pending chunks on the pool. Two batches are coded at
    // once, so no worker waits for the slowest chunk of a batch while the
    // next one is read; a third first hands on the oldest.
    Status code_pending(bool last);
    // Waits for the oldest batch and gives its bytes to the sink.
    Status hand_on_oldest();

    const int level_;
    Sink sink_;
    std::atomic<bool> abandon_{false};
    CoderWatch watch_;
    std::vector<std::byte> current_;
    std::vector<std::vector<std::byte>> pending_;
    std::deque<std::unique_ptr<Batch>> in_flight_;  // oldest first
};

// Codes one whole input alone (what ParallelDeflate gives for an input of
// at most one chunk).
Result<std::vector<std::byte>> deflate_whole(std::span<const std::byte> input, int level);

// The most bytes ParallelDeflate gives at `level` for `size` bytes of input,
// whatever they hold.
Result<uint64_t> deflate_bound(uint64_t size, int level);

}  // namespace vantrel
