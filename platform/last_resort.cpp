#include "platform/last_resort.h"

#include <cxxabi.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <exception>
#include <new>
#include <system_error>

namespace vantrel::platform {

namespace {

const char* line_prefix = "error: ";
std::atomic<bool> work_started{false};
std::atomic_flag line_taken = ATOMIC_FLAG_INIT;

constexpr const char* memory_reason = "there is not enough memory to go on";
constexpr const char* internal_reason = "an internal error stopped the program";

void write_all(const char* text) {
    size_t left = std::strlen(text);
    while (left > 0) {
        const ssize_t n = ::write(STDERR_FILENO, text, left);
        if (n <= 0) return;
        text += n;
        left -= static_cast<size_t>(n);
    }
}

// Whether the system still maps a little more: a failed allocation of a
// small object is one that could not map this much.
bool address_space_left() noexcept {
    constexpr size_t probe = size_t{1} << 20;
    void* mapped = ::mmap(nullptr, probe, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (mapped == MAP_FAILED) return false;
    ::munmap(mapped, probe);
    return true;
}

// Memory only where the system refused it: an allocation, or a resource (a
// thread above all) refused for want of memory or room. Anything else that
// escaped is a fault of the program's own. Rethrowing the exception in
// flight reuses it and allocates nothing.
const char* reason() noexcept {
    // None in flight: std::terminate called directly, as a joinable thread's
    // destruction does, or as the runtime does for an exception it had no
    // memory to make. Only the second leaves no room for a little more.
    if (!abi::__cxa_current_exception_type()) return address_space_left() ? internal_reason : memory_reason;
    try {
        throw;
    } catch (const std::bad_array_new_length&) {
        return internal_reason;
    } catch (const std::bad_alloc&) {
        return memory_reason;
    } catch (const std::system_error& error) {
        const int code = error.code().category() == std::generic_category() ||
                                 error.code().category() == std::system_category()
                             ? error.code().value()
                             : 0;
        return code == ENOMEM || code == EAGAIN ? memory_reason : internal_reason;
    } catch (...) {
        return internal_reason;
    }
}

[[noreturn]] void end_in_one_line() noexcept {
    // One line, from the first thread to get here: the others wait for the end it brings.
    if (line_taken.test_and_set()) {
        for (;;) ::pause();
    }
    write_all(line_prefix);
    write_all(reason());
    write_all(work_started.load() ? "\n" : "; nothing was changed\n");
    ::_exit(1);
}

}  // namespace

void install_last_resort(const char* prefix) noexcept {
    line_prefix = prefix;
    std::set_terminate(end_in_one_line);
}

void last_resort_work_started() noexcept { work_started.store(true); }

}  // namespace vantrel::platform
