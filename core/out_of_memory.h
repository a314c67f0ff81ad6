// Running out of memory is an error of its own kind, never damage and never
// an exception that leaves its thread: an allocation that throws becomes
// out_of_memory() where a thread, a task or a command starts.
#pragma once

#include "core/result.h"
#include "platform/fault.h"

#include <new>
#include <string_view>
#include <system_error>

namespace vantrel {

// The fault step of every allocation point the tests fail in turn.
inline constexpr std::string_view alloc_fault_step = "alloc";

inline constexpr std::string_view decode_to_do = "decode the archive";
inline constexpr std::string_view extract_to_do = "extract the archive";

// Runs `step`; an allocation that fails in it, or a thread the system
// refused for want of memory or room, ends it with `failed()`. Any other
// failure (an array of impossible length included) is no memory's and goes on.
template <typename Step, typename Failed>
auto in_memory_or(Step&& step, Failed&& failed) -> decltype(step()) {
    try {
        return step();
    } catch (const std::bad_array_new_length&) {
        throw;
    } catch (const std::bad_alloc&) {
        return failed();
    } catch (const std::system_error& error) {
        if (error.code() != std::errc::resource_unavailable_try_again &&
            error.code() != std::errc::not_enough_memory)
            throw;
        return failed();
    }
}

// Runs `step`, an allocation that fails in it (or a thread that cannot start
// for want of memory) becoming out_of_memory(to_do).
template <typename Step>
auto in_memory(std::string_view to_do, Step&& step) -> decltype(step()) {
    return in_memory_or(step, [&] { return out_of_memory(to_do); });
}

// As in_memory, the error made before `step` runs: a stop for memory is told
// even when nothing is left to make it with once the step fails.
template <typename Step>
auto in_memory_ready(std::string_view to_do, Step&& step) -> decltype(step()) {
    EngineError ready = out_of_memory(to_do);
    return in_memory_or(step, [&] { return std::move(ready); });
}

// Where the engine takes a large buffer or a decoder its state: the fault
// step `step` fails it as a failed allocation would.
inline void allocation_fault_point(std::string_view step = alloc_fault_step) {
    if (platform::injected_fault(step)) throw std::bad_alloc();
}

// Where a decoder library reports its own memory errors: true when the fault
// step makes this call stand for such a report.
inline bool library_memory_fault() { return platform::injected_fault(alloc_fault_step).has_value(); }

}  // namespace vantrel
