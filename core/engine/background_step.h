// One step of work at a time on a thread of its own, so the caller goes on
// meanwhile; the caller collects the step's outcome before starting another.
#pragma once

#include "core/result.h"

#include <atomic>
#include <functional>
#include <optional>
#include <thread>

namespace vantrel {

class BackgroundStep {
public:
    BackgroundStep() = default;
    // Waits for a step still running; its outcome is dropped.
    ~BackgroundStep();
    BackgroundStep(const BackgroundStep&) = delete;
    BackgroundStep& operator=(const BackgroundStep&) = delete;

    // Runs `step`; only when no other is running or uncollected. Where no
    // thread can be started, the step runs here before this returns.
    void start(std::function<Status()> step);
    // A step was started and its outcome not yet collected.
    bool started() const { return started_; }
    // The started step has ended: collect() will not wait.
    bool ended() const { return ended_.load(std::memory_order_acquire); }
    // Waits for the started step and gives its outcome; success when none.
    Status collect();

private:
    std::thread thread_;
    std::function<Status()> step_;
    std::optional<Status> outcome_;
    std::atomic<bool> ended_{false};
    bool started_ = false;
};

}  // namespace vantrel
