// Fault injection for tests: a named platform step fails with a chosen errno.
// Costs one relaxed atomic load per call when nothing is armed.
#pragma once

#include <optional>
#include <string_view>

namespace vantrel::platform {

// Given as `err`, kills the process with SIGKILL at that call instead, as a
// crash would stop it there.
inline constexpr int kill_process = -1;

// Makes the nth next call of `step` (1 = the next one) fail with `err`.
// Steps: "open", "read", "write", "fsync", "ftruncate", "punch", "rename",
// "unlink", "sync_dir", "mkdir", "link", "symlink".
void arm_fault(std::string_view step, int err, int nth = 1);
// Makes each of the next `count` calls of `step` fail with `err`.
void arm_fault_calls(std::string_view step, int err, int count);
void disarm_faults();
// Whether a fault armed for `step` is still to come.
bool fault_pending(std::string_view step);

// Called by the platform layer before each step; an errno when it must fail.
std::optional<int> injected_fault(std::string_view step);

// Arms a fault for the scope of a test.
class ScopedFault {
public:
    ScopedFault(std::string_view step, int err, int nth = 1) { arm_fault(step, err, nth); }
    struct NextCalls {
        int count;
    };
    ScopedFault(std::string_view step, int err, NextCalls calls) { arm_fault_calls(step, err, calls.count); }
    ~ScopedFault() { disarm_faults(); }
    ScopedFault(const ScopedFault&) = delete;
    ScopedFault& operator=(const ScopedFault&) = delete;
};

}  // namespace vantrel::platform
