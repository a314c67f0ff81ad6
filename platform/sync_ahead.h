// For a file written front to back and synced once complete: after each
// further write-back step (8 MiB), a thread of its own syncs the data written so far, so the
// disk's flushes overlap the writing and the final sync has only the tail
// left. A sync's time goes mostly to the device's cache flush, which a
// started write-back alone does not bring forward.
#pragma once

#include "core/result.h"
#include "platform/file.h"

#include <cstdint>
#include <memory>

namespace vantrel::platform {

class SyncAhead {
public:
    SyncAhead();
    ~SyncAhead();
    SyncAhead(SyncAhead&&) noexcept;
    SyncAhead& operator=(SyncAhead&&) = delete;

    // `file` holds the bytes below `end`. The thread works on a handle of
    // its own, so `file` may move or close while a sync runs.
    void written_up_to(File& file, uint64_t end);
    // Runs the sync still asked for, then ends the thread. Returns the first
    // early sync's failure: the kernel reports a write-back error to one
    // sync of the open file only, so the final sync may not see it again.
    Status finish();
    // For a file given up: returns at once; the thread ends after the sync
    // under way, if any. Also what destruction does.
    void abandon();

private:
    struct Worker;
    std::shared_ptr<Worker> worker_;
    uint64_t sent_ = 0;
    bool unavailable_ = false;  // no second handle: write-back is only started
};

}  // namespace vantrel::platform
