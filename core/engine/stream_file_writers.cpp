#include "core/engine/stream_file_writers.h"

#include "core/archive/format.h"
#include "core/engine/output_file.h"
#include "core/out_of_memory.h"
#include "core/worker_thread.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>

namespace vantrel {

namespace fs = std::filesystem;

namespace {

struct Job {
    uint64_t order = 0;
    PlanEntry entry;
    std::vector<std::byte> data;
};

struct Failure {
    uint64_t order = 0;
    EngineError error;
};

// "a/b/c" gives "a" and "a/b".
template <class Visit>
void for_each_ancestor(const std::string& path, Visit&& visit) {
    for (size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1))
        if (slash > 0) visit(path.substr(0, slash));
}

}  // namespace

struct StreamFileWriters::State {
    State(fs::path output_folder, size_t bytes, size_t files)
        : output(std::move(output_folder)),
          byte_limit(bytes),
          file_limit(std::max<size_t>(files, 1)),
          count_written([this](uint64_t n) { written.fetch_add(n, std::memory_order_relaxed); }) {}

    const fs::path output;
    const size_t byte_limit;
    const size_t file_limit;
    std::atomic<uint64_t> written{0};
    const ProgressCallback count_written;

    std::mutex mutex;
    std::condition_variable work;  // a file was queued, or the threads stop
    std::condition_variable done;  // a file left the flight
    std::deque<Job> queue;
    size_t bytes_in_flight = 0;  // queued and being written
    size_t files_in_flight = 0;
    // Paths of the files in flight, and the folders above them.
    std::unordered_map<std::string, unsigned> at, under;
    std::set<uint64_t> orders;  // of the files in flight
    uint64_t next_order = 0;
    std::optional<Failure> failure;  // the earliest in handing order
    std::atomic<bool> failure_taken{false};
    bool stopping = false;
    std::vector<std::thread> threads;

    ExtractSink make_sink() const {
        ExtractSink sink(output, nullptr, &count_written, nullptr);
        sink.flush = FileFlush::ByBatch;
        return sink;
    }

    bool busy(const std::string& path, bool folder) const {
        if (at.count(path) || (!folder && under.count(path))) return true;
        bool found = false;
        for_each_ancestor(path, [&](const std::string& a) { found = found || at.count(a) != 0; });
        return found;
    }

    void enter(const Job& job) {
        const std::string& path = job.entry.path.native();
        ++at[path];
        for_each_ancestor(path, [&](const std::string& a) { ++under[a]; });
        bytes_in_flight += job.data.size();
        ++files_in_flight;
        orders.insert(job.order);
    }

    void leave(const Job& job) {
        auto drop = [](std::unordered_map<std::string, unsigned>& counts, const std::string& key) {
            auto found = counts.find(key);
            if (--found->second == 0) counts.erase(found);
        };
        const std::string& path = job.entry.path.native();
        drop(at, path);
        for_each_ancestor(path, [&](const std::string& a) { drop(under, a); });
        bytes_in_flight -= job.data.size();
        --files_in_flight;
        orders.erase(job.order);
    }

    // The files not begun yet cannot hold the earliest failure: files are
    // begun in handing order.
    void drop_queue() {
        for (const Job& job : queue) leave(job);
        queue.clear();
    }

    void record(uint64_t order, EngineError error) {
        if (!failure || order < failure->order) failure = Failure{order, std::move(error)};
        drop_queue();
    }

    void run() {
        std::optional<ExtractSink> sink;  // made with the first file, where a failed allocation is that file's error
        for (;;) {
            Job job;
            {
                std::unique_lock lock(mutex);
                work.wait(lock, [&] { return stopping || !queue.empty(); });
                if (queue.empty()) return;
                job = std::move(queue.front());
                queue.pop_front();
            }
            Status written = in_memory("write the extracted files", [&] {
                if (!sink) sink.emplace(make_sink());
                MemoryReader data(job.data);
                return write_entry(*sink, job.entry, data);
            });
            {
                std::lock_guard lock(mutex);
                leave(job);
                if (!written) record(job.order, std::move(written).error());
            }
            done.notify_all();
        }
    }

    // The failure once; the writers take no more files after it.
    Status take_failure() {
        if (!failure) return {};
        failure_taken = true;
        EngineError error = std::move(failure->error);
        failure.reset();
        return error;
    }
};

StreamFileWriters::StreamFileWriters(fs::path output, unsigned workers, size_t byte_limit, size_t file_limit)
    : state_(std::make_unique<State>(std::move(output), byte_limit, file_limit)) {
    for (unsigned i = 0; i < workers; ++i) {
        try {
            thread_fault_point();
            state_->threads.emplace_back([state = state_.get()] { state->run(); });
        } catch (const std::system_error&) {
            break;  // fewer threads, or the caller's own when none started
        } catch (const std::bad_alloc&) {
            break;
        }
    }
}

StreamFileWriters::~StreamFileWriters() {
    {
        std::lock_guard lock(state_->mutex);
        state_->stopping = true;
        state_->drop_queue();
    }
    state_->work.notify_all();
    for (std::thread& thread : state_->threads) thread.join();
}

Status StreamFileWriters::hand_over(PlanEntry entry, std::vector<std::byte> data) {
    State& s = *state_;
    if (s.failure_taken) return error_msg_static("the extraction stopped after a failure");
    if (s.threads.empty()) {
        ExtractSink sink = s.make_sink();
        MemoryReader reader(data);
        Status written = write_entry(sink, entry, reader);
        if (!written) s.failure_taken = true;
        return written;
    }
    {
        std::unique_lock lock(s.mutex);
        const std::string& path = entry.path.native();
        s.done.wait(lock, [&] {
            const bool room = s.files_in_flight < s.file_limit &&
                              (s.bytes_in_flight == 0 || s.bytes_in_flight + data.size() <= s.byte_limit);
            return s.failure || s.failure_taken || (room && !s.busy(path, false));
        });
        if (!s.failure && !s.failure_taken) {
            s.queue.push_back(Job{s.next_order++, std::move(entry), std::move(data)});
            s.enter(s.queue.back());
            lock.unlock();
            s.work.notify_one();
            return {};
        }
    }
    // A commit waiting for earlier files may have taken the failure already.
    Status finished = finish();
    if (finished && s.failure_taken) return error_msg_static("the extraction stopped after a failure");
    return finished;
}

void StreamFileWriters::wait_for_path(const fs::path& path, bool folder) {
    State& s = *state_;
    std::unique_lock lock(s.mutex);
    s.done.wait(lock, [&] { return !s.busy(path.native(), folder); });
}

Status StreamFileWriters::finish() {
    State& s = *state_;
    std::unique_lock lock(s.mutex);
    s.done.wait(lock, [&] { return s.files_in_flight == 0; });
    return s.take_failure();
}

uint64_t StreamFileWriters::handed() const {
    std::lock_guard lock(state_->mutex);
    return state_->next_order;
}

Status StreamFileWriters::finish_first(uint64_t count) {
    State& s = *state_;
    std::unique_lock lock(s.mutex);
    s.done.wait(lock, [&] { return s.orders.empty() || *s.orders.begin() >= count; });
    if (!s.failure || s.failure->order >= count) return {};
    return s.take_failure();
}

uint64_t StreamFileWriters::take_written() { return state_->written.exchange(0, std::memory_order_relaxed); }

// Creating and naming files in one folder takes that folder's lock, and
// files of a tar come folder by folder: beyond eight threads they mostly wait
// for it (on many small files 8 beat 4, 12 gained nothing more). Two overlap
// the writing even on one processor.
unsigned stream_writer_count(unsigned processors) { return std::clamp(processors, 2u, 8u); }

}  // namespace vantrel
