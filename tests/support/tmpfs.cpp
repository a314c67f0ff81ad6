/*
 * Makes a fresh temporary folder, mounts a tmpfs on it and ties both to one object, whose
 * destructor detaches the mount before removing the folder under it.
 */
#include "support/tmpfs.h"

#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace vantrel::testing {

std::unique_ptr<TmpfsMount> TmpfsMount::try_mount(uint64_t size_bytes, std::string& why_not,
                                                  const std::string& extra_options) {
    std::string tmpl = (std::filesystem::temp_directory_path() / "vantrel-tmpfs-XXXXXX").string();
    // mkdtemp fills in the X's in place, so from here tmpl names the real folder.
    if (!::mkdtemp(tmpl.data())) {
        why_not = std::string("cannot create a mount point: ") + std::strerror(errno);
        return nullptr;
    }
    // 1 << 20 with "nr_inodes=120" gives "size=1048576,mode=0700,nr_inodes=120".
    std::string options = "size=" + std::to_string(size_bytes) + ",mode=0700";
    if (!extra_options.empty()) options += "," + extra_options;
    if (::mount("tmpfs", tmpl.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
        // Read errno before rmdir, which may overwrite it.
        why_not = std::string("mounting a tmpfs is not allowed here (") + std::strerror(errno) + ")";
        ::rmdir(tmpl.c_str());
        return nullptr;
    }
    // The constructor is private, so std::make_unique could not call it.
    return std::unique_ptr<TmpfsMount>(new TmpfsMount(tmpl));
}

bool TmpfsMount::resize(uint64_t size_bytes) {
    const std::string options = "size=" + std::to_string(size_bytes);
    // A remount replaces the mount flags, so leaving out nosuid and nodev here would clear them.
    return ::mount("tmpfs", path_.c_str(), "tmpfs", MS_REMOUNT | MS_NOSUID | MS_NODEV, options.c_str()) == 0;
}

TmpfsMount::~TmpfsMount() {
    // Detach, so a file a test left open cannot keep the mount busy.
    ::umount2(path_.c_str(), MNT_DETACH);
    ::rmdir(path_.c_str());
}

}  // namespace vantrel::testing
