// The small files of a compressed tar walk, written on a few threads while
// the walk decodes on: creating, writing and renaming many small files costs
// more than decoding them. Each file is handed over whole; the bytes and the
// files in flight are bounded, so memory does not grow with the archive.
#pragma once

#include "core/engine/plan_types.h"
#include "core/result.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

namespace vantrel {

// Largest file handed over; larger ones stay with the walk, which can take a
// resume point inside them.
inline constexpr uint64_t handed_over_file_limit = 1 << 20;

class StreamFileWriters {
public:
    // Writes under `output`; `workers` threads (none: every file is written
    // on the caller's thread), at most `byte_limit` bytes of data and
    // `file_limit` files in flight.
    StreamFileWriters(std::filesystem::path output, unsigned workers, size_t byte_limit, size_t file_limit);
    // Drops the files not yet begun and waits for those being written.
    ~StreamFileWriters();
    StreamFileWriters(const StreamFileWriters&) = delete;
    StreamFileWriters& operator=(const StreamFileWriters&) = delete;

    // Hands over a complete file (`data` holds all of it), waiting while the
    // limits are reached and while a file handed over earlier is written at
    // its path, an ancestor or beneath it. Once a file failed, fails with the
    // first failure in handing order (see finish).
    Status hand_over(PlanEntry entry, std::vector<std::byte> data);
    // Waits until no file in flight is written at `path` or an ancestor, or,
    // unless `folder`, beneath it: the caller may then act at `path` itself.
    void wait_for_path(const std::filesystem::path& path, bool folder);
    // Waits for every file handed over. The first failure in handing order,
    // with its entry's context; later files are then dropped.
    Status finish();
    // Files handed over so far, to wait for with finish_first.
    uint64_t handed() const;
    // Waits for the first `count` files handed over, from another thread
    // while the caller hands over more; a failure among them as finish gives it.
    Status finish_first(uint64_t count);
    // Data bytes of the files written since the last call.
    uint64_t take_written();

private:
    struct State;
    std::unique_ptr<State> state_;
};

// Writer threads for this machine.
unsigned stream_writer_count(unsigned processors);

}  // namespace vantrel
