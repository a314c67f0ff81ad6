#include "platform/process.h"

#include <dirent.h>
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

unsigned counted_threads() {
    // A thread leaves this list when the system releases it, as it stops counting it.
    DIR* tasks = ::opendir("/proc/self/task");
    if (!tasks) return 0;
    unsigned count = 0;
    while (const dirent* entry = ::readdir(tasks))
        if (entry->d_name[0] != '.') ++count;
    ::closedir(tasks);
    return count;
}

}  // namespace vantrel::platform
