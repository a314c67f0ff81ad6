// Fills chunks of a sequential decode on a thread of its own, a bounded number
// ahead of the one taking them, and hands them over in order. Only the chunks
// given at the start exist, so memory stays bounded whatever the stream's
// length; the queues that hand them over are sized for all of them at the
// start, so the thread itself never allocates (a failed allocation there
// would end the program).
#pragma once

#include "core/out_of_memory.h"
#include "core/worker_thread.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace vantrel {

// `Fill` is called as bool(Chunk& chunk, const std::atomic<bool>& stop): it
// fills `chunk` (a recycled one, holding whatever it held before) with what
// follows the previous chunk, and gives false when nothing comes after it.
// `stop` is set once the chunks are no longer wanted: the fill may then
// return at once, and its chunk is dropped.
template <class Chunk, class Fill>
class FillAhead {
public:
    // Starts filling `chunks` at once. A failed allocation here throws to the caller.
    FillAhead(std::vector<Chunk> chunks, Fill fill) : fill_(std::move(fill)), free_(std::move(chunks)) {
        allocation_fault_point();
        ready_.reserve(free_.size());
        try {
            thread_fault_point();
            thread_ = std::thread([this] { run(); });
        } catch (const std::system_error&) {
            // No thread to spare: take() fills each chunk itself.
        } catch (const std::bad_alloc&) {
            // Nor the memory to start one.
        }
    }

    // Stops the fill after the step it is in and waits for it.
    ~FillAhead() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
        if (thread_.joinable()) thread_.join();
    }

    FillAhead(const FillAhead&) = delete;
    FillAhead& operator=(const FillAhead&) = delete;

    // The next chunk in order, waiting while it is filled; none after the
    // last. A taken chunk comes back through recycle(), or the fill waits
    // for it once every other chunk is taken or ready (without a thread, a
    // fresh chunk is filled instead).
    std::optional<Chunk> take() {
        if (!thread_.joinable()) return take_filled_here();
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return !ready_.empty() || filled_last_; });
        if (ready_.empty()) return std::nullopt;
        return pop_front(ready_);
    }

    void recycle(Chunk chunk) {
        {
            std::lock_guard lock(mutex_);
            free_.push_back(std::move(chunk));
        }
        changed_.notify_all();
    }

private:
    void run() {
        for (;;) {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] { return !free_.empty() || stop_; });
            if (stop_) return;
            Chunk chunk = pop_front(free_);
            lock.unlock();

            const bool more = fill_(chunk, stop_);
            lock.lock();
            if (stop_) return;
            // Within the capacity reserved for every chunk: no allocation.
            ready_.push_back(std::move(chunk));
            filled_last_ = !more;
            lock.unlock();
            changed_.notify_all();
            if (!more) return;
        }
    }

    std::optional<Chunk> take_filled_here() {
        if (filled_last_) return std::nullopt;
        Chunk chunk = free_.empty() ? Chunk{} : pop_front(free_);
        filled_last_ = !fill_(chunk, stop_);
        return chunk;
    }

    // A handful of chunks: moving the rest up allocates nothing.
    static Chunk pop_front(std::vector<Chunk>& chunks) {
        Chunk chunk = std::move(chunks.front());
        chunks.erase(chunks.begin());
        return chunk;
    }

    Fill fill_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Chunk> free_;   // its capacity holds every chunk: recycling them allocates nothing
    std::vector<Chunk> ready_;  // reserved for every chunk
    bool filled_last_ = false;
    std::atomic<bool> stop_{false};
    std::thread thread_;  // last: it starts once everything it uses is there
};

}  // namespace vantrel
