// Starting a thread is an allocation like any other: its stack and the
// state it is handed. A thread the system cannot start (EAGAIN, ENOMEM) is
// out of memory, returned as a value where the thread was asked for, never
// an exception that ends the program.
#pragma once

#include "core/out_of_memory.h"

#include <system_error>
#include <thread>
#include <utility>

namespace vantrel {

// The fault step of every thread start the tests fail in turn.
inline constexpr std::string_view thread_fault_step = "thread";

// Where a thread starts: the fault step fails it as the system would.
inline void thread_fault_point() {
    if (std::optional<int> err = platform::injected_fault(thread_fault_step))
        throw std::system_error(*err, std::generic_category());
}

// A thread the system refused: out of memory where it lacked the memory or
// the room for one more thread, else the system's error.
inline EngineError thread_start_failure(std::string_view to_do, const std::system_error& error) {
    if (error.code() == std::errc::resource_unavailable_try_again || error.code() == std::errc::not_enough_memory)
        return out_of_memory(to_do);
    return io_error(error.code().value());
}

// Starts `std::thread(args...)`, `to_do` saying what the thread was for.
// What the thread was handed is released when it cannot start.
template <typename... Args>
Result<std::thread> start_thread(std::string_view to_do, Args&&... args) {
    try {
        thread_fault_point();
        return std::thread(std::forward<Args>(args)...);
    } catch (const std::system_error& error) {
        return thread_start_failure(to_do, error);
    } catch (const std::bad_alloc&) {
        return out_of_memory(to_do);
    }
}

// As start_thread, the thread running on its own (never joined).
template <typename... Args>
Status start_detached_thread(std::string_view to_do, Args&&... args) {
    Result<std::thread> thread = start_thread(to_do, std::forward<Args>(args)...);
    if (!thread) return std::move(thread).error();
    thread->detach();
    return ok_status();
}

}  // namespace vantrel
