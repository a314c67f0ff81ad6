#include "platform/process.h"

#include <malloc.h>

#include <cerrno>
#include <system_error>

namespace vantrel::platform {

Result<std::filesystem::path> running_executable() {
    std::error_code ec;
    std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return io_error(ec.value());
    return path;
}

void release_free_memory() { malloc_trim(0); }

}  // namespace vantrel::platform
