#include "platform/sync_ahead.h"
#include "core/worker_thread.h"

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

namespace vantrel::platform {

// Shared by its owner and its thread, so an abandoned worker can finish the
// sync under way on its own, without holding up a stop.
struct SyncAhead::Worker {
    explicit Worker(File handle) : file(std::move(handle)) {}

    static std::shared_ptr<Worker> start(File handle) {
        auto worker = std::make_shared<Worker>(std::move(handle));
        worker->thread = std::thread([self = worker] { self->run(); });
        return worker;
    }

    void request() {
        {
            std::lock_guard lock(mutex);
            wanted = true;  // requests that come while one sync runs join the next
        }
        wake.notify_one();
    }

    // Runs the sync still asked for, ends the thread; the first failure.
    Status finish() {
        tell_to_stop(false);
        thread.join();
        if (!failure) return ok_status();
        return std::exchange(failure, std::nullopt).value();
    }

    // Lets the thread end after the sync under way, without waiting for it.
    void abandon() {
        tell_to_stop(true);
        thread.detach();
    }

    void tell_to_stop(bool drop_request) {
        {
            std::lock_guard lock(mutex);
            stopping = true;
            if (drop_request) wanted = false;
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
    std::thread thread;
};

SyncAhead::SyncAhead() = default;
SyncAhead::~SyncAhead() { abandon(); }
SyncAhead::SyncAhead(SyncAhead&&) noexcept = default;

void SyncAhead::written_up_to(File& file, uint64_t end) {
    if (end - sent_ < writeback_step) return;
    if (!worker_ && !unavailable_) {
        auto handle = file.duplicate();
        if (handle) {
            try {
                thread_fault_point();
                worker_ = Worker::start(std::move(*handle));
            } catch (const std::system_error&) {
                // No thread to spare: the writer's own thread starts the writeback.
            } catch (const std::bad_alloc&) {
            }
        }
        unavailable_ = !worker_;
    }
    if (worker_) worker_->request();
    else file.start_writeback(sent_, end - sent_);
    sent_ = end;
}

Status SyncAhead::finish() {
    if (!worker_) return ok_status();
    Status result = worker_->finish();
    worker_.reset();
    return result;
}

void SyncAhead::abandon() {
    if (!worker_) return;
    worker_->abandon();
    worker_.reset();
}

}  // namespace vantrel::platform
