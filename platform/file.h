// File: one owned file descriptor with the positioned, durable operations the
// engine needs. Errors are plain I/O errors; callers add the path as context.
#pragma once

#include "core/result.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>

namespace vantrel::platform {

class File {
public:
    File() = default;
    explicit File(int fd) : fd_(fd) {}
    ~File();
    File(File&& other) noexcept : fd_(other.release()) {}
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // Existing file, read only; a symbolic link at the last component is refused (ELOOP).
    static Result<File> open_read(const std::filesystem::path& path);
    // Existing file, read and write, no link followed.
    static Result<File> open_read_write(const std::filesystem::path& path);
    // A new file that must not exist yet (O_EXCL, no link followed), read and write.
    static Result<File> create_new(const std::filesystem::path& path, mode_t mode = 0666);
    // A folder, for syncing it or setting its times; no link followed.
    static Result<File> open_dir(const std::filesystem::path& path);
    // Existing file, read only, following symbolic links.
    static Result<File> open_read_following(const std::filesystem::path& path);
    // A regular file opened with `flags` (O_NOFOLLOW, O_CREAT... as the caller
    // needs) without ever waiting: a FIFO or device in its place would block the
    // open or the reads. Anything but a regular file is refused.
    static Result<File> open_regular(const std::filesystem::path& path, int flags, mode_t mode = 0600);
    // Existing file, write only, no link followed.
    static Result<File> open_write(const std::filesystem::path& path);
    // An unnamed file in folder `dir` (O_TMPFILE), read and write; gone when closed.
    // EOPNOTSUPP, EISDIR or EINVAL when the file system refuses unnamed files.
    static Result<File> create_unnamed_in(const std::filesystem::path& dir, mode_t mode = 0600);
    // create_unnamed_in for a file that link_to names later; also EOPNOTSUPP
    // when /proc/self/fd, through which it is named, is not mounted.
    static Result<File> create_linkable_unnamed_in(const std::filesystem::path& dir, mode_t mode);

    bool is_open() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    int release() { int fd = fd_; fd_ = -1; return fd; }

    // One positioned read; fewer bytes only at the end of the file. EINTR is retried.
    Result<size_t> read_at(uint64_t offset, std::span<std::byte> buf) const;
    // Reads until buf is full or the file ends; returns the count read.
    Result<size_t> read_full_at(uint64_t offset, std::span<std::byte> buf) const;
    Status write_all_at(uint64_t offset, std::span<const std::byte> data);

    // Another handle on the same open file, which outlives this one.
    Result<File> duplicate() const;
    Status sync();       // fsync
    Status sync_data();  // fdatasync
    // Starts writing the file's dirty pages back without waiting
    // (sync_file_range); only a head start for a later sync, which reports errors.
    // Without a length, the whole file.
    void start_writeback(uint64_t offset = 0, uint64_t length = 0);
    Status truncate(uint64_t length);
    // Releases the blocks of a range; the file keeps its length and the range reads as zeros.
    // EOPNOTSUPP means the file system cannot release ranges.
    Status punch_hole(uint64_t offset, uint64_t length);
    Result<struct stat> stat() const;
    Result<uint64_t> size() const;
    // Bytes allocated on disk (st_blocks * 512).
    Result<uint64_t> allocated_bytes() const;
    // Fragment size (f_frsize) of the file system holding the file.
    Result<uint64_t> fs_block_size() const;

    // An open-file-description write lock on the whole file, held until this
    // descriptor closes. EAGAIN when another description holds a lock.
    Status try_lock_exclusive();
    // The same, shared: it keeps out a write lock and needs no write access.
    Status try_lock_shared();

    // Gives an unnamed file (create_linkable_unnamed_in) the name `path`:
    // linkat through /proc/self/fd, which needs no privilege. EEXIST when the
    // name is taken; nothing is replaced.
    Status link_to(const std::filesystem::path& path) const;

    // Closes now, reporting the close error.
    Status close();

private:
    Status try_lock(short type);

    int fd_ = -1;
};

// How much a file written front to back gains before the disk is set to work
// on it again.
inline constexpr uint64_t writeback_step = 8 << 20;

inline std::span<const std::byte> as_bytes(std::string_view s) {
    return {reinterpret_cast<const std::byte*>(s.data()), s.size()};
}

}  // namespace vantrel::platform
