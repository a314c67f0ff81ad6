// Path-level file-system operations of the engine, over POSIX calls.
// Errors are plain I/O errors; callers add the path as context.
#pragma once

#include "core/result.h"

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vantrel::platform {

// Metadata without following a link at the last component; with following.
Result<struct stat> lstat_path(const std::filesystem::path& path);
Result<struct stat> stat_path(const std::filesystem::path& path);
// False (not an error) when nothing is there; a dangling link exists.
Result<bool> path_exists(const std::filesystem::path& path);
// Whether this process may create and remove files in folder `dir`: a
// read-only mount (EROFS) or a folder without write permission (EACCES) fails.
Status check_folder_writable(const std::filesystem::path& dir);

// Flushes a folder's entries, so a create or rename inside it survives a crash.
Status sync_dir(const std::filesystem::path& dir);
Status sync_parent(const std::filesystem::path& path);
// syncfs(2): every written file and folder of the file system holding path
// (or its nearest existing folder) on disk; its write-back errors reported.
Status sync_file_system(const std::filesystem::path& path);

// rename(2): replaces the target.
Status rename_replace(const std::filesystem::path& from, const std::filesystem::path& to);
// renameat2(RENAME_NOREPLACE): EEXIST when the target exists.
Status rename_noreplace(const std::filesystem::path& from, const std::filesystem::path& to);
// rename_noreplace, or where the file system takes no rename flags, a hard
// link at `to` and the unlink of `from`: EEXIST when the target exists, and
// on any failure both names as they were.
Status move_noreplace(const std::filesystem::path& from, const std::filesystem::path& to);
Status remove_file(const std::filesystem::path& path);
Status remove_dir(const std::filesystem::path& path);
Status make_dir(const std::filesystem::path& path, mode_t mode = 0777);
// Creates the folder and any missing folders above it ("creating {}" on failure).
Status make_dirs(const std::filesystem::path& dir, mode_t mode);
Status hard_link(const std::filesystem::path& target, const std::filesystem::path& link);
// symlinkat(2): a new symbolic link holding `target` verbatim; EEXIST when
// anything, even a dangling link, is at `link`.
Status make_symlink(const std::string& target, const std::filesystem::path& link);
// readlink(2): the target text of the symbolic link at `path` (EINVAL when it is none).
Result<std::string> read_link(const std::filesystem::path& path);

// The path itself or the nearest folder above it that exists.
std::filesystem::path nearest_existing(const std::filesystem::path& path);
// Free bytes for an unprivileged writer on the file system holding path (or its nearest existing folder).
Result<uint64_t> free_space(const std::filesystem::path& path);
// Files (inodes) an unprivileged writer may still create on that file
// system; none where it sets no limit (f_files is 0).
Result<std::optional<uint64_t>> free_inodes(const std::filesystem::path& path);
// Fundamental block size of that file system.
Result<uint64_t> block_size(const std::filesystem::path& path);
// statfs(2)'s f_type (the file system's magic number) of that file system.
Result<uint64_t> file_system_type(const std::filesystem::path& path);
// Whether two paths (or their nearest existing folders) lie on one file system.
Result<bool> same_file_system(const std::filesystem::path& a, const std::filesystem::path& b);
// Bytes allocated on disk for a file (st_blocks * 512).
Result<uint64_t> allocated_bytes(const std::filesystem::path& path);

// The names in a folder (without "." and ".."), in no particular order.
Result<std::vector<std::string>> list_dir(const std::filesystem::path& dir);
// realpath(3): absolute, every link resolved; fails when the path does not exist.
Result<std::filesystem::path> canonical_path(const std::filesystem::path& path);

// Absolute and lexically normal, without touching the disk.
std::filesystem::path absolute_path(const std::filesystem::path& path);

// The absolute path with the links of its nearest existing folder resolved
// (realpath) and the components that do not exist yet appended. A folder the
// user names through a link is then used by its real name, and every later
// open that refuses links refuses only those met below it.
std::filesystem::path resolved_path(const std::filesystem::path& path);
// The same for a file's folder: the file's own name is kept, even a link's.
std::filesystem::path resolved_folder_of(const std::filesystem::path& path);

}  // namespace vantrel::platform
