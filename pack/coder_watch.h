// What a coder on any thread watches between slices of its input: the
// user's stop, its owner giving up after a failure, and the creation's count
// of coded source bytes it adds to. Any pointer may be absent.
#pragma once

#include <atomic>
#include <cstdint>

namespace vantrel {

struct CoderWatch {
    const std::atomic<bool>* stop = nullptr;
    const std::atomic<bool>* abandon = nullptr;
    std::atomic<uint64_t>* coded = nullptr;

    bool halted() const {
        return (stop && stop->load(std::memory_order_relaxed)) || (abandon && abandon->load(std::memory_order_relaxed));
    }
    void count(uint64_t bytes) const {
        if (coded) coded->fetch_add(bytes, std::memory_order_relaxed);
    }
};

}  // namespace vantrel
