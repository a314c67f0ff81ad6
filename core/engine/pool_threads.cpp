#include "core/engine/pool_threads.h"

#include <sys/resource.h>
#include <tbb/blocked_range.h>
#include <tbb/global_control.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <thread>

namespace vantrel {

namespace {

// A thread's stack and arena, with room for the buffers it decodes into.
constexpr std::uint64_t address_space_per_thread = std::uint64_t{256} << 20;

}  // namespace

unsigned threads_within(unsigned processors, std::uint64_t limit) {
    const std::uint64_t room = std::max<std::uint64_t>(limit / address_space_per_thread, 1);
    return static_cast<unsigned>(std::min<std::uint64_t>(std::max(processors, 1u), room));
}

unsigned threads_within_limit(unsigned processors) {
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return processors;
    return threads_within(processors, limit.rlim_cur);
}

void start_pool_threads() {
    // Only an address-space limit keeps a worker from starting in the middle of
    // a run, where nothing can catch it; without one the pool starts its
    // workers as work comes, and start-up waits for none of them.
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return;
    const auto processors = static_cast<unsigned>(std::max(1, tbb::this_task_arena::max_concurrency()));
    const unsigned allowed = threads_within_limit(processors);
    try {
        // Never destroyed: lifting the cap at exit would start the workers it kept away.
        static tbb::global_control* cap = nullptr;
        if (allowed < processors && !cap)
            cap = new tbb::global_control(tbb::global_control::max_allowed_parallelism, allowed);
        const int workers = static_cast<int>(allowed);
        if (workers <= 1) return;
        std::atomic<int> arrived{0};
        // Each task waits for the others a short while, so the pool asks for every worker at once.
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(50);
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
