/*
 * Keeps a mutex-guarded list of armed faults that injected_fault counts down and removes once used
 * up. An atomic flag mirrors whether the list has entries, so calls with nothing armed return
 * without taking the lock. The flag is changed only under the mutex, which keeps the two in step.
 */
#include "platform/fault.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace vantrel::platform {
namespace {

struct Armed {
    std::string step;
    int err;
    int remaining;  // calls until the first failure
    int failures;   // consecutive calls that fail from there
};

std::atomic<bool> g_any_armed{false};
std::mutex g_mutex;
std::vector<Armed> g_armed;

}  // namespace

void arm_fault(std::string_view step, int err, int nth) {
    std::lock_guard lock(g_mutex);
    g_armed.push_back({std::string(step), err, nth, 1});
    g_any_armed.store(true, std::memory_order_release);
}

void arm_fault_calls(std::string_view step, int err, int count) {
    if (count <= 0) return;
    std::lock_guard lock(g_mutex);
    g_armed.push_back({std::string(step), err, 1, count});
    g_any_armed.store(true, std::memory_order_release);
}

void disarm_faults() {
    std::lock_guard lock(g_mutex);
    g_armed.clear();
    g_any_armed.store(false, std::memory_order_release);
}

bool fault_pending(std::string_view step) {
    std::lock_guard lock(g_mutex);
    return std::any_of(g_armed.begin(), g_armed.end(), [&](const Armed& armed) { return armed.step == step; });
}

std::optional<int> injected_fault(std::string_view step) {
    if (!g_any_armed.load(std::memory_order_acquire)) return std::nullopt;
    std::lock_guard lock(g_mutex);
    for (auto it = g_armed.begin(); it != g_armed.end(); ++it) {
        if (it->step != step) continue;
        // Only the first entry for a step counts down; later ones for it wait until that one is
        // erased. Armed with nth 3, `remaining` goes 2, 1, 0 and the third call fails.
        if (--it->remaining > 0) return std::nullopt;
        int err = it->err;
        if (err == kill_process) ::kill(::getpid(), SIGKILL);
        if (--it->failures > 0) {
            // Makes the very next call fail too, until `failures` reaches 0.
            it->remaining = 1;
            return err;
        }
        g_armed.erase(it);
        if (g_armed.empty()) g_any_armed.store(false, std::memory_order_release);
        return err;
    }
    return std::nullopt;
}

}  // namespace vantrel::platform
