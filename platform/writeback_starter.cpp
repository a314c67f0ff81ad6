/*
 * Queues file ranges under a mutex for one worker thread, which is created by the first call that
 * needs it and starts their write-back in order. A caller that gets no second handle or no thread
 * does the work itself. Destruction sets the stop flag, empties the queue and joins the thread.
 */
#include "platform/writeback_starter.h"
#include "core/worker_thread.h"

#include <system_error>
#include <utility>

namespace vantrel::platform {
namespace {

// Ranges waiting beyond this mean the disk is far behind; a further head
// start would not bring the sync forward, so it is left to the sync.
constexpr size_t max_waiting = 64;

}  // namespace

WritebackStarter::~WritebackStarter() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        ranges_.clear();
    }
    wake_.notify_one();
    if (thread_.joinable()) thread_.join();
}

void WritebackStarter::start(File& file, uint64_t offset, uint64_t length) {
    Result<File> handle = file.duplicate();
    if (handle) {
        std::unique_lock lock(mutex_);
        if (!unavailable_ && !thread_.joinable()) {
            try {
                thread_fault_point();
                thread_ = std::thread([this] { run(); });
            } catch (const std::system_error&) {
                unavailable_ = true;
            }
        }
        if (!unavailable_) {
            if (ranges_.size() < max_waiting) ranges_.push_back(Range{std::move(*handle), offset, length});
            lock.unlock();
            wake_.notify_one();
            return;
        }
    }
    // The lock's scope has ended by here, so a slow start holds up no other caller.
    file.start_writeback(offset, length);
}

void WritebackStarter::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !ranges_.empty(); });
        if (stopping_) return;
        Range range = std::move(ranges_.front());
        ranges_.pop_front();
        lock.unlock();
        range.file.start_writeback(range.offset, range.length);
        // Lets the handle go before the mutex is taken again; the end of the pass would do it with
        // the mutex held.
        range = {};
        lock.lock();
    }
}

}  // namespace vantrel::platform
