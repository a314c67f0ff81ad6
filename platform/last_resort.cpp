#include "platform/last_resort.h"

#include <cxxabi.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <exception>
#include <new>
#include <system_error>
#include <typeinfo>

namespace vantrel::platform {

namespace {

const char* line_prefix = "error: ";
std::atomic<bool> work_started{false};

void write_all(const char* text) {
    size_t left = std::strlen(text);
    while (left > 0) {
        const ssize_t n = ::write(STDERR_FILENO, text, left);
        if (n <= 0) return;
        text += n;
        left -= static_cast<size_t>(n);
    }
}

// The reason by the type of the exception in flight alone: rethrowing it to
// look closer would allocate. A thread the system refuses is almost always
// refused for want of memory.
const char* reason() {
    const std::type_info* type = abi::__cxa_current_exception_type();
    // None in flight: most often the exception itself could not be allocated.
    if (!type) return "there is not enough memory to go on (or an internal failure stopped the program)";
    if (*type == typeid(std::bad_alloc) || *type == typeid(std::bad_array_new_length))
        return "there is not enough memory to go on";
    if (*type == typeid(std::system_error))
        return "there is not enough memory to go on (the system refused a resource)";
    return "the program stopped on an unexpected failure";
}

[[noreturn]] void end_in_one_line() noexcept {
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
