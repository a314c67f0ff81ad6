/*
 * Wraps one file descriptor and turns failed system calls into I/O errors. The openers go through
 * open_with, which adds O_CLOEXEC and hands the descriptor to a File that closes it when
 * destroyed. Reads and writes pass explicit offsets, so they neither use nor move the descriptor's
 * file position. Many operations ask injected_fault first, so an armed fault returns before the
 * system call is made.
 */
#include "platform/file.h"

#include "platform/fault.h"

#include <fcntl.h>
#include <linux/falloc.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace vantrel::platform {
namespace {

// `step` is the name under which a test can make this open fail. An open interrupted by a signal
// is repeated.
Result<File> open_with(const char* step, const std::filesystem::path& path, int flags, mode_t mode = 0) {
    if (auto err = injected_fault(step)) return io_error(*err);
    int fd;
    do fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) return io_error(errno);
    return File(fd);
}

}  // namespace

File::~File() {
    if (fd_ >= 0) ::close(fd_);
}

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        // The descriptor held so far is closed before the new one is taken, otherwise it would
        // leak; any close error is lost here, unlike in close().
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.release();
    }
    return *this;
}

Result<File> File::open_read(const std::filesystem::path& path) {
    return open_with("open", path, O_RDONLY | O_NOFOLLOW);
}

Result<File> File::open_read_write(const std::filesystem::path& path) {
    return open_with("open", path, O_RDWR | O_NOFOLLOW);
}

Result<File> File::create_new(const std::filesystem::path& path, mode_t mode) {
    return open_with("open", path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, mode);
}

Result<File> File::open_dir(const std::filesystem::path& path) {
    return open_with("open", path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
}

Result<File> File::open_read_following(const std::filesystem::path& path) {
    return open_with("open", path, O_RDONLY);
}

Result<File> File::open_regular(const std::filesystem::path& path, int flags, mode_t mode) {
    File file = VT_TRY(open_with("open", path, flags | O_NONBLOCK, mode));
    // The type is checked on the open descriptor, not on the path, so the answer holds for the
    // very object that was opened even if the name is changed meanwhile. On a refusal `file`
    // closes the descriptor as it goes out of scope.
    struct stat st {};
    if (::fstat(file.fd(), &st) != 0) return io_error(errno);
    if (!S_ISREG(st.st_mode)) return error_msg_static("not a regular file");
    // Reads of a regular file never wait anyway; the flag is dropped so the
    // descriptor behaves as an ordinary one for whoever keeps it.
    if (::fcntl(file.fd(), F_SETFL, ::fcntl(file.fd(), F_GETFL) & ~O_NONBLOCK) != 0) return io_error(errno);
    return file;
}

Result<File> File::open_write(const std::filesystem::path& path) {
    return open_with("open", path, O_WRONLY | O_NOFOLLOW);
}

Result<File> File::create_unnamed_in(const std::filesystem::path& dir, mode_t mode) {
    return open_with("open", dir.empty() ? std::filesystem::path(".") : dir, O_RDWR | O_TMPFILE, mode);
}

Result<File> File::create_linkable_unnamed_in(const std::filesystem::path& dir, mode_t mode) {
    // Checked once per process, at the first call; mounting /proc later does not change the
    // answer. Asking before the file is created spares the caller from filling one that link_to
    // could not name.
    static const bool proc_fd_mounted = ::access("/proc/self/fd", X_OK) == 0;
    if (!proc_fd_mounted) return io_error(EOPNOTSUPP);
    return create_unnamed_in(dir, mode);
}

Result<size_t> File::read_at(uint64_t offset, std::span<std::byte> buf) const {
    if (auto err = injected_fault("read")) return io_error(*err);
    for (;;) {
        ssize_t n = ::pread(fd_, buf.data(), buf.size(), static_cast<off_t>(offset));
        if (n >= 0) return static_cast<size_t>(n);
        if (errno != EINTR) return io_error(errno);
    }
}

// Repeats read_at, since one read may return less than asked. A count below buf.size() therefore
// means the end of the file was reached: 100 bytes asked at offset 60 of an 80-byte file give 20.
// Each round counts as a separate "read" step for fault injection.
Result<size_t> File::read_full_at(uint64_t offset, std::span<std::byte> buf) const {
    size_t done = 0;
    while (done < buf.size()) {
        size_t n = VT_TRY(read_at(offset + done, buf.subspan(done)));
        if (n == 0) break;
        done += n;
    }
    return done;
}

Status File::write_all_at(uint64_t offset, std::span<const std::byte> data) {
    // Asked once per call, before the loop, so a write split over several pwrite calls is a single
    // "write" step, and an empty one counts as well.
    if (auto err = injected_fault("write")) return io_error(*err);
    while (!data.empty()) {
        ssize_t n = ::pwrite(fd_, data.data(), data.size(), static_cast<off_t>(offset));
        if (n < 0) {
            if (errno == EINTR) continue;
            return io_error(errno);
        }
        if (n == 0) return io_error(EIO);  // a write that accepts nothing would loop forever
        offset += static_cast<uint64_t>(n);
        data = data.subspan(static_cast<size_t>(n));
    }
    return {};
}

// Both descriptors share one open file description, so a lock taken through either belongs to both
// and lasts until the last of them is closed.
Result<File> File::duplicate() const {
    const int fd = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) return io_error(errno);
    return File(fd);
}

Status File::sync() {
    if (auto err = injected_fault("fsync")) return io_error(*err);
    if (::fsync(fd_) != 0) return io_error(errno);
    return {};
}

// Shares the "fsync" fault step with sync, so an armed fault hits whichever of the two is called
// first.
Status File::sync_data() {
    if (auto err = injected_fault("fsync")) return io_error(*err);
    if (::fdatasync(fd_) != 0) return io_error(errno);
    return {};
}

void File::start_writeback(uint64_t offset, uint64_t length) {
    (void)::sync_file_range(fd_, static_cast<off_t>(offset), static_cast<off_t>(length), SYNC_FILE_RANGE_WRITE);
}

Status File::truncate(uint64_t length) {
    if (auto err = injected_fault("ftruncate")) return io_error(*err);
    int rc;
    do rc = ::ftruncate(fd_, static_cast<off_t>(length));
    while (rc != 0 && errno == EINTR);
    if (rc != 0) return io_error(errno);
    return {};
}

Status File::punch_hole(uint64_t offset, uint64_t length) {
    if (auto err = injected_fault("punch")) return io_error(*err);
    // fallocate rejects a zero length with EINVAL, so an empty range is answered here as done.
    if (length == 0) return {};
    int rc;
    do rc = ::fallocate(fd_, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, static_cast<off_t>(offset),
                        static_cast<off_t>(length));
    while (rc != 0 && errno == EINTR);
    if (rc != 0) return io_error(errno);
    return {};
}

Result<struct stat> File::stat() const {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return io_error(errno);
    return st;
}

Result<uint64_t> File::size() const {
    struct stat st = VT_TRY(stat());
    return static_cast<uint64_t>(st.st_size);
}

Result<uint64_t> File::allocated_bytes() const {
    struct stat st = VT_TRY(stat());
    // st_blocks counts units of 512 bytes whatever the file system's block size: 8 blocks are 4096
    // bytes.
    return static_cast<uint64_t>(st.st_blocks) * 512;
}

Result<uint64_t> File::fs_block_size() const {
    struct statvfs vfs {};
    if (::fstatvfs(fd_, &vfs) != 0) return io_error(errno);
    return static_cast<uint64_t>(vfs.f_frsize);
}

Status File::try_lock_exclusive() { return try_lock(F_WRLCK); }

Status File::try_lock_shared() { return try_lock(F_RDLCK); }

Status File::try_lock(short type) {
    // The zeroed struct also sets l_pid to 0, which F_OFD_SETLK requires.
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    fl.l_len = 0;  // the whole file
    if (::fcntl(fd_, F_OFD_SETLK, &fl) != 0) {
        // A conflicting lock may be reported as either code; folding them leaves callers one value
        // to test.
        int err = errno == EACCES ? EAGAIN : errno;
        return io_error(err);
    }
    return {};
}

Status File::link_to(const std::filesystem::path& path) const {
    if (auto err = injected_fault("link")) return io_error(*err);
    const std::string self = "/proc/self/fd/" + std::to_string(fd_);
    // The /proc entry is itself a symbolic link, so AT_SYMLINK_FOLLOW is needed to link the open
    // file and not that entry.
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) != 0) return io_error(errno);
    return {};
}

Status File::close() {
    if (fd_ < 0) return {};
    // The descriptor is given up before it is closed, so the destructor cannot close the same
    // number again. On Linux it is freed even when close reports EINTR, hence no retry: the number
    // may already belong to another thread's file.
    int fd = release();
    if (::close(fd) != 0 && errno != EINTR) return io_error(errno);
    return {};
}

}  // namespace vantrel::platform
