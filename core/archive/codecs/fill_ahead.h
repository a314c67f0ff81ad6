// Fills chunks of a sequential decode on a thread of its own, a bounded number
// ahead of the one taking them, and hands them over in order. Only the chunks
// given at the start exist, so memory stays bounded whatever the stream's
// length.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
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
    // Starts filling `chunks` at once.
    FillAhead(std::vector<Chunk> chunks, Fill fill) : fill_(std::move(fill)) {
        for (Chunk& chunk : chunks) free_.push_back(std::move(chunk));
        try {
            thread_ = std::thread([this] { run(); });
        } catch (const std::system_error&) {
            // No thread to spare: take() fills each chunk itself.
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
        Chunk chunk = std::move(ready_.front());
        ready_.pop_front();
        return chunk;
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
            Chunk chunk = std::move(free_.front());
            free_.pop_front();
            lock.unlock();

            const bool more = fill_(chunk, stop_);
            lock.lock();
            if (stop_) return;
            ready_.push_back(std::move(chunk));
            filled_last_ = !more;
            lock.unlock();
            changed_.notify_all();
            if (!more) return;
        }
    }

    std::optional<Chunk> take_filled_here() {
        if (filled_last_) return std::nullopt;
        Chunk chunk{};
        if (!free_.empty()) {
            chunk = std::move(free_.front());
            free_.pop_front();
        }
        filled_last_ = !fill_(chunk, stop_);
        return chunk;
    }

    Fill fill_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Chunk> free_;
    std::deque<Chunk> ready_;
    bool filled_last_ = false;
    std::atomic<bool> stop_{false};
    std::thread thread_;  // last: it starts once everything it uses is there
};

}  // namespace vantrel
