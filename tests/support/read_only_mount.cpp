#include "support/read_only_mount.h"

#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace vantrel::testing {

std::unique_ptr<ReadOnlyMount> ReadOnlyMount::try_mount(const std::filesystem::path& folder, std::string& why_not) {
    std::string point = (std::filesystem::temp_directory_path() / "vantrel-ro-XXXXXX").string();
    if (!::mkdtemp(point.data())) {
        why_not = std::string("cannot create a mount point: ") + std::strerror(errno);
        return nullptr;
    }
    // A bind mount takes the read-only flag only when it is remounted.
    if (::mount(folder.c_str(), point.c_str(), nullptr, MS_BIND, nullptr) != 0) {
        why_not = std::string("bind-mounting a folder is not allowed here (") + std::strerror(errno) + ")";
        ::rmdir(point.c_str());
        return nullptr;
    }
    if (::mount(nullptr, point.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
        why_not = std::string("remounting a bind mount read-only is not allowed here (") + std::strerror(errno) + ")";
        ::umount2(point.c_str(), MNT_DETACH);
        ::rmdir(point.c_str());
        return nullptr;
    }
    return std::unique_ptr<ReadOnlyMount>(new ReadOnlyMount(point));
}

ReadOnlyMount::~ReadOnlyMount() {
    // Detach, so a file a test left open cannot keep the mount busy.
    ::umount2(path_.c_str(), MNT_DETACH);
    ::rmdir(path_.c_str());
}

}  // namespace vantrel::testing
