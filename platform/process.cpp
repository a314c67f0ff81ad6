#include "platform/process.h"

#include <cerrno>
#include <system_error>

namespace vantrel::platform {

Result<std::filesystem::path> running_executable() {
    std::error_code ec;
    std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return io_error(ec.value());
    return path;
}

}  // namespace vantrel::platform
