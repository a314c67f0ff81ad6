#include "core/engine/pool_threads.h"

#include "core/worker_thread.h"
#include "platform/process.h"

#include <sys/resource.h>
#include <unistd.h>
#include <tbb/blocked_range.h>
#include <tbb/global_control.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <thread>
#include <vector>

namespace vantrel {

namespace {

// A thread's stack and arena, with room for the buffers it decodes into.
constexpr std::uint64_t address_space_per_thread = std::uint64_t{256} << 20;

// Threads left to the engine's own starts (the Ctrl+C watcher, writers,
// decoders' helpers) when the system lets only a few more start.
constexpr unsigned threads_kept_for_the_engine = 4;

// The pool's size once start_pool_threads capped it; 0 while uncapped.
std::atomic<unsigned> pool_cap{0};

std::uint64_t limit_of(int resource) {
    rlimit limit{};
    if (getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 0;
    return limit.rlim_cur;
}

// How many of `wanted` more threads the system starts now, each through the
// one starter; all have ended, and no longer count, when it returns.
unsigned threads_that_start(unsigned wanted) {
    const unsigned before = platform::counted_threads();
    std::atomic<bool> released{false};
    std::vector<std::thread> started;
    started.reserve(wanted);
    for (unsigned i = 0; i < wanted; ++i) {
        Result<std::thread> thread = start_thread("start the engine's threads", [&released] { released.wait(false); });
        if (!thread) break;
        started.push_back(std::move(*thread));
    }
    released.store(true);
    released.notify_all();
    for (std::thread& thread : started) thread.join();
    // A joined thread still counts until the system releases it, and the
    // pool's workers need its place.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (platform::counted_threads() > before && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return static_cast<unsigned>(started.size());
}

}  // namespace

unsigned threads_within(unsigned processors, std::uint64_t limit) {
    const std::uint64_t room = std::max<std::uint64_t>(limit / address_space_per_thread, 1);
    return static_cast<unsigned>(std::min<std::uint64_t>(std::max(processors, 1u), room));
}

unsigned threads_within_limit(unsigned processors) {
    const std::uint64_t limit = limit_of(RLIMIT_AS);
    const unsigned within = limit == 0 ? processors : threads_within(processors, limit);
    const unsigned cap = pool_cap.load();
    return cap == 0 ? within : std::min(within, cap);
}

void start_pool_threads() {
    // A worker the pool starts in the middle of a run, where the system may
    // refuse it (an address-space limit, a cap on the user's threads),
    // fails on a thread of its own where nothing can catch it, or as a
    // failure of the work that asked for it. So the pool is sized to the
    // threads that start now, less a few kept for the engine's own, and
    // started at once. Without such limits the pool starts its workers as
    // work comes, and start-up waits for none of them.
    // The cap on the user's threads does not bind root.
    if (limit_of(RLIMIT_AS) == 0 && (limit_of(RLIMIT_NPROC) == 0 || ::geteuid() == 0)) return;
    const auto processors = static_cast<unsigned>(std::max(1, tbb::this_task_arena::max_concurrency()));
    try {
        unsigned allowed = threads_within_limit(processors);
        if (allowed > 1) {
            const unsigned started = threads_that_start(allowed - 1 + threads_kept_for_the_engine);
            allowed = 1 + (started > threads_kept_for_the_engine ? std::min(started - threads_kept_for_the_engine,
                                                                             allowed - 1)
                                                                  : 0);
        }
        pool_cap.store(allowed);
        // Never destroyed: lifting the cap at exit would start the workers it kept away.
        static tbb::global_control* cap = nullptr;
        if (allowed < processors && !cap)
            cap = new tbb::global_control(tbb::global_control::max_allowed_parallelism, allowed);
        const int workers = static_cast<int>(allowed);
        if (workers <= 1) return;
        std::atomic<int> arrived{0};
        // Each task waits for the others, so the pool asks for every worker
        // at once; a worker slower than the deadline starts later.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        tbb::parallel_for(
            tbb::blocked_range<int>(0, workers, 1),
            [&](const tbb::blocked_range<int>&) {
                arrived.fetch_add(1, std::memory_order_relaxed);
                while (arrived.load(std::memory_order_relaxed) < workers && std::chrono::steady_clock::now() < until)
                    std::this_thread::yield();
            },
            tbb::simple_partitioner());
    } catch (const std::exception&) {
        // Fewer workers: the runs that follow share what there is.
    }
}

}  // namespace vantrel
