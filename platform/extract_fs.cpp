#include "platform/extract_fs.h"

#include "platform/fault.h"
#include "platform/fs.h"

#include <sys/stat.h>

#include <cerrno>
#include <fstream>
#include <mutex>
#include <string>

namespace vantrel::platform {

Status make_dirs(const std::filesystem::path& dir) {
    if (dir.empty()) return {};
    auto st = stat_path(dir);
    if (st.ok()) return S_ISDIR(st->st_mode) ? Status{} : Status(io_error(ENOTDIR));
    if (!st.error().is_io(IoKind::NotFound)) return std::move(st).error();
    std::filesystem::path parent = dir.parent_path();
    if (!parent.empty() && parent != dir) VT_TRY(make_dirs(parent));
    Status made = make_dir(dir);
    if (made.ok()) return {};
    // Another worker of the same batch may have made it just now.
    if (made.error().is_io(IoKind::AlreadyExists)) {
        auto again = stat_path(dir);
        if (again.ok() && S_ISDIR(again->st_mode)) return {};
    }
    return made;
}

namespace {

mode_t read_umask() {
    // umask(2) can only be read by setting it, which races with other
    // threads creating files; the kernel reports it in /proc since 4.7.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Umask:", 0) == 0) return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
    }
    mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}

}  // namespace

mode_t process_umask() {
    static std::once_flag once;
    static mode_t mask = 022;
    std::call_once(once, [] { mask = read_umask(); });
    return mask;
}

Status set_write_time(File& file, const struct timespec& when) {
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1] = when;
    if (::futimens(file.fd(), times) != 0) return io_error(errno);
    return {};
}

Status set_mode(File& file, mode_t mode) {
    if (::fchmod(file.fd(), mode) != 0) return io_error(errno);
    return {};
}

}  // namespace vantrel::platform
