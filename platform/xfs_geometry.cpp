/*
 * Opens the path or its nearest existing folder and asks the file system behind that descriptor
 * for its geometry, which holds the inode size.
 */
#include "platform/xfs_geometry.h"

#include "platform/fs.h"

#include <xfs/xfs.h>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

namespace vantrel::platform {

Result<uint64_t> xfs_inode_size(const std::filesystem::path& path) {
    const int fd = ::open(nearest_existing(path).c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return io_error(errno);
    struct xfs_fsop_geom geometry {};
    const int answered = ::ioctl(fd, XFS_IOC_FSGEOMETRY, &geometry);
    // Saved first, because close may overwrite errno.
    const int error = errno;
    ::close(fd);
    if (answered != 0) return io_error(error);
    return static_cast<uint64_t>(geometry.inodesize);
}

}  // namespace vantrel::platform
