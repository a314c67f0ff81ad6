// Starts the write-back of file ranges on a thread of its own. On a disk
// whose queue is throttled, starting write-back waits for room in it, and a
// writer that decodes between its writes would leave its decoders idle
// meanwhile. Each range is started on a handle of its own, so the file may
// close at once.
#pragma once

#include "platform/file.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>

namespace vantrel::platform {

class WritebackStarter {
public:
    WritebackStarter() = default;
    // Waits for the range being started; the rest are dropped, as they are
    // only a head start for a later sync.
    ~WritebackStarter();
    WritebackStarter(const WritebackStarter&) = delete;
    WritebackStarter& operator=(const WritebackStarter&) = delete;

    // [offset, offset + length) of `file`; without a length, to its end.
    // Where no second handle or thread can be had, started here.
    void start(File& file, uint64_t offset = 0, uint64_t length = 0);

private:
    struct Range {
        File file;
        uint64_t offset = 0;
        uint64_t length = 0;
    };

    void run();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Range> ranges_;
    bool stopping_ = false;
    bool unavailable_ = false;  // no thread: every range is started by the caller
    std::thread thread_;
};

// For a file written front to back: starts the write-back of each further
// step, so the disk works while the writer goes on and the final sync has
// only the tail left.
class WritebackPacer {
public:
    // `sent`: where the bytes this writer adds begin.
    WritebackPacer(WritebackStarter& starter, uint64_t sent) : starter_(&starter), sent_(sent) {}
    void written_up_to(File& file, uint64_t end) {
        if (end - sent_ < writeback_step) return;
        starter_->start(file, sent_, end - sent_);
        sent_ = end;
    }

private:
    WritebackStarter* starter_;
    uint64_t sent_ = 0;
};

}  // namespace vantrel::platform
