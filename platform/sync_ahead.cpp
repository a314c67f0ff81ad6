#include "platform/sync_ahead.h"

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

namespace vantrel::platform {
namespace {
constexpr uint64_t step = 8 << 20;
}  // namespace

struct SyncAhead::Worker {
    explicit Worker(File handle) : file(std::move(handle)), thread([this] { run(); }) {}

    ~Worker() { (void)stop(false); }

    // Lets the sync under way end (and, when `complete`, one still asked
    // for), then the thread; the first failure.
    Status stop(bool complete) {
        if (thread.joinable()) {
            {
                std::lock_guard lock(mutex);
                stopping = true;
                if (!complete) wanted = false;
            }
            wake.notify_one();
            thread.join();
        }
        if (!failure) return ok_status();
        return std::exchange(failure, std::nullopt).value();
    }

    void request() {
        {
            std::lock_guard lock(mutex);
            wanted = true;  // requests that come while one sync runs join the next
        }
        wake.notify_one();
    }

    void run() {
        std::unique_lock lock(mutex);
        for (;;) {
            wake.wait(lock, [this] { return wanted || stopping; });
            if (!wanted) return;
            wanted = false;
            lock.unlock();
            Status synced = file.sync_data();
            lock.lock();
            if (!synced && !failure) failure = std::move(synced).error();
        }
    }

    File file;
    std::mutex mutex;
    std::condition_variable wake;
    bool wanted = false;
    bool stopping = false;
    std::optional<EngineError> failure;
    std::thread thread;  // last: starts once the rest is built
};

SyncAhead::SyncAhead() = default;
SyncAhead::~SyncAhead() = default;
SyncAhead::SyncAhead(SyncAhead&&) noexcept = default;

void SyncAhead::written_up_to(File& file, uint64_t end) {
    if (end - sent_ < step) return;
    if (!worker_ && !unavailable_) {
        auto handle = file.duplicate();
        if (handle) worker_ = std::make_unique<Worker>(std::move(*handle));
        else unavailable_ = true;
    }
    if (worker_) worker_->request();
    else file.start_writeback(sent_, end - sent_);
    sent_ = end;
}

Status SyncAhead::finish() {
    if (!worker_) return ok_status();
    Status result = worker_->stop(true);
    worker_.reset();
    return result;
}

void SyncAhead::abandon() { worker_.reset(); }

}  // namespace vantrel::platform
