#include "core/engine/background_step.h"

#include "core/out_of_memory.h"
#include "core/worker_thread.h"

#include <new>
#include <system_error>
#include <utility>

namespace vantrel {

BackgroundStep::~BackgroundStep() {
    if (thread_.joinable()) thread_.join();
}

void BackgroundStep::start(std::function<Status()> step) {
    started_ = true;
    ended_.store(false, std::memory_order_relaxed);
    step_ = std::move(step);
    auto run = [this] {
        outcome_ = in_memory(extract_to_do, step_);
        step_ = nullptr;
        ended_.store(true, std::memory_order_release);
    };
    try {
        thread_fault_point();
        thread_ = std::thread(run);
    } catch (const std::system_error&) {
        run();
    } catch (const std::bad_alloc&) {
        run();
    }
}

Status BackgroundStep::collect() {
    if (!started_) return {};
    if (thread_.joinable()) thread_.join();
    started_ = false;
    Status outcome = std::move(*outcome_);
    outcome_.reset();
    return outcome;
}

}  // namespace vantrel
