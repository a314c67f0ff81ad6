/*
 * Wraps path-based system calls and turns errno into I/O errors. Steps that change the file system
 * ask injected_fault first, so tests can make them fail. Questions about free space, block size or
 * file system type go through nearest_existing, so they can be asked about a path that is yet to
 * be created. The path functions build on each other: absolute_path makes a path absolute and
 * normal, and resolved_path then follows its links.
 */
#include "platform/fs.h"

#include "platform/fault.h"
#include "platform/file.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/statvfs.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>

namespace vantrel::platform {

Result<struct stat> lstat_path(const std::filesystem::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return io_error(errno);
    return st;
}

Result<struct stat> stat_path(const std::filesystem::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return io_error(errno);
    return st;
}

Result<bool> path_exists(const std::filesystem::path& path) {
    struct stat st {};
    // lstat does not follow a link at the end of the path, so a dangling link counts as existing.
    if (::lstat(path.c_str(), &st) == 0) return true;
    // ENOTDIR means a parent component is not a folder, so nothing can exist at this path.
    if (errno == ENOENT || errno == ENOTDIR) return false;
    return io_error(errno);
}

Status check_folder_writable(const std::filesystem::path& dir) {
    // The effective ids decide, as they do for the creates that follow; a
    // read-only mount answers EROFS even to root.
    if (::faccessat(AT_FDCWD, dir.empty() ? "." : dir.c_str(), W_OK | X_OK, AT_EACCESS) != 0) return io_error(errno);
    return {};
}

Status sync_dir(const std::filesystem::path& dir) {
    if (auto err = injected_fault("sync_dir")) return io_error(*err);
    File f = VT_TRY(File::open_dir(dir.empty() ? "." : dir));
    // Some file systems cannot sync a folder and answer EINVAL; that counts as success.
    if (::fsync(f.fd()) != 0 && errno != EINVAL) return io_error(errno);
    return {};
}

Status sync_parent(const std::filesystem::path& path) {
    std::filesystem::path parent = path.parent_path();
    return sync_dir(parent.empty() ? std::filesystem::path(".") : parent);
}

Status sync_file_system(const std::filesystem::path& path) {
    if (auto err = injected_fault("fsync")) return io_error(*err);
    File f = VT_TRY(File::open_dir(nearest_existing(path)));
    // syncfs flushes the whole file system holding the folder, not just what lies below it.
    if (::syncfs(f.fd()) != 0) return io_error(errno);
    return {};
}

Status rename_replace(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (auto err = injected_fault("rename")) return io_error(*err);
    if (::rename(from.c_str(), to.c_str()) != 0) return io_error(errno);
    return {};
}

Status rename_noreplace(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (auto err = injected_fault("rename")) return io_error(*err);
    // The kernel checks and renames in one step, so a name that appears just before the call gives
    // EEXIST and is not overwritten.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0)
        return io_error(errno);
    return {};
}

Status move_noreplace(const std::filesystem::path& from, const std::filesystem::path& to) {
    Status moved = rename_noreplace(from, to);
    // EINVAL or ENOSYS can mean that the file system or kernel lacks RENAME_NOREPLACE; other
    // errors, EEXIST among them, are final.
    if (moved || (moved.error().sys_code() != EINVAL && moved.error().sys_code() != ENOSYS)) return moved;
    // A hard link also fails when the name is taken, so nothing is replaced on this route either.
    // Until the old name is removed the file has both names. If that removal fails, the new name
    // is taken back and the error returned.
    VT_TRY(hard_link(from, to));
    if (Status removed = remove_file(from); !removed) {
        ::unlink(to.c_str());
        return removed;
    }
    return {};
}

Status remove_file(const std::filesystem::path& path) {
    if (auto err = injected_fault("unlink")) return io_error(*err);
    if (::unlink(path.c_str()) != 0) return io_error(errno);
    return {};
}

Status remove_dir(const std::filesystem::path& path) {
    if (auto err = injected_fault("unlink")) return io_error(*err);
    if (::rmdir(path.c_str()) != 0) return io_error(errno);
    return {};
}

Status make_dir(const std::filesystem::path& path, mode_t mode) {
    if (auto err = injected_fault("mkdir")) return io_error(*err);
    if (::mkdir(path.c_str(), mode) != 0) return io_error(errno);
    return {};
}

Status make_dirs(const std::filesystem::path& dir, mode_t mode) {
    if (VT_TRY(path_exists(dir))) return {};
    // Ancestors are made first, from the top down: with only "/a" present, "/a/b/c" makes "/a/b"
    // and then itself. The recursion stops at an entry that exists, at a single relative
    // component, or at the root, which is its own parent.
    if (dir.has_parent_path() && dir.parent_path() != dir) VT_TRY(make_dirs(dir.parent_path(), mode));
    // Another thread or process may create the folder after the check above, so AlreadyExists is
    // no failure.
    if (Status made = make_dir(dir, mode); !made && !made.error().is_io(IoKind::AlreadyExists))
        return std::move(made).error().add_context("creating " + dir.native());
    return {};
}

Status hard_link(const std::filesystem::path& target, const std::filesystem::path& link) {
    if (auto err = injected_fault("link")) return io_error(*err);
    // With flags 0 a symbolic link given as `target` is linked itself, not the file it points to.
    if (::linkat(AT_FDCWD, target.c_str(), AT_FDCWD, link.c_str(), 0) != 0) return io_error(errno);
    return {};
}

Status make_symlink(const std::string& target, const std::filesystem::path& link) {
    if (auto err = injected_fault("symlink")) return io_error(*err);
    if (::symlinkat(target.c_str(), AT_FDCWD, link.c_str()) != 0) return io_error(errno);
    return {};
}

Result<std::string> read_link(const std::filesystem::path& path) {
    // A target is at most PATH_MAX bytes; one more shows a longer one was cut.
    std::string text(PATH_MAX + 1, '\0');
    ssize_t n = ::readlinkat(AT_FDCWD, path.c_str(), text.data(), text.size());
    if (n < 0) return io_error(errno);
    if (static_cast<size_t>(n) == text.size()) return io_error(ENAMETOOLONG);
    text.resize(static_cast<size_t>(n));
    return text;
}

// Climbs until stat succeeds: for "/data/new/x" with only "/data" present it takes two steps up.
// Any stat failure moves it up, a dangling link or a denied folder included, and the root ends the
// loop. Making the path absolute first gives a relative one ancestors to climb to.
std::filesystem::path nearest_existing(const std::filesystem::path& path) {
    std::filesystem::path p = absolute_path(path);
    struct stat st {};
    while (::stat(p.c_str(), &st) != 0 && p.has_relative_path()) p = p.parent_path();
    return p;
}

Result<uint64_t> free_space(const std::filesystem::path& path) {
    struct statvfs vfs {};
    if (::statvfs(nearest_existing(path).c_str(), &vfs) != 0) return io_error(errno);
    // f_bavail leaves out blocks reserved for root and counts in units of f_frsize: 1000 units of
    // 4096 bytes are 4096000 bytes.
    return static_cast<uint64_t>(vfs.f_bavail) * vfs.f_frsize;
}

Result<std::optional<uint64_t>> free_inodes(const std::filesystem::path& path) {
    struct statvfs vfs {};
    if (::statvfs(nearest_existing(path).c_str(), &vfs) != 0) return io_error(errno);
    // File systems without a fixed number of inodes may report 0 in total; the empty optional
    // keeps that apart from having none left.
    if (vfs.f_files == 0) return std::optional<uint64_t>();
    return std::optional<uint64_t>(vfs.f_favail);
}

Result<uint64_t> block_size(const std::filesystem::path& path) {
    struct statvfs vfs {};
    if (::statvfs(nearest_existing(path).c_str(), &vfs) != 0) return io_error(errno);
    return static_cast<uint64_t>(vfs.f_frsize);
}

Result<uint64_t> file_system_type(const std::filesystem::path& path) {
    struct statfs fs {};
    if (::statfs(nearest_existing(path).c_str(), &fs) != 0) return io_error(errno);
    return static_cast<uint64_t>(fs.f_type);
}

Result<bool> same_file_system(const std::filesystem::path& a, const std::filesystem::path& b) {
    struct stat sa = VT_TRY(stat_path(nearest_existing(a)));
    struct stat sb = VT_TRY(stat_path(nearest_existing(b)));
    return sa.st_dev == sb.st_dev;
}

Result<uint64_t> allocated_bytes(const std::filesystem::path& path) {
    struct stat st = VT_TRY(lstat_path(path));
    return static_cast<uint64_t>(st.st_blocks) * 512;
}

Result<std::vector<std::string>> list_dir(const std::filesystem::path& dir) {
    if (auto err = injected_fault("open")) return io_error(*err);
    std::unique_ptr<DIR, int (*)(DIR*)> d(::opendir(dir.empty() ? "." : dir.c_str()), ::closedir);
    if (!d) return io_error(errno);
    std::vector<std::string> names;
    for (;;) {
        // readdir returns null both at the end and on an error, and leaves errno alone at the end,
        // so it must be cleared before each call to tell them apart.
        errno = 0;
        struct dirent* e = ::readdir(d.get());
        if (!e) {
            if (errno != 0) return io_error(errno);
            break;
        }
        std::string_view name = e->d_name;
        if (name == "." || name == "..") continue;
        names.emplace_back(name);
    }
    return names;
}

Result<std::filesystem::path> canonical_path(const std::filesystem::path& path) {
    // With a null buffer realpath allocates the result with malloc, so it must be released with
    // free.
    std::unique_ptr<char, void (*)(void*)> resolved(::realpath(path.c_str(), nullptr), std::free);
    if (!resolved) return io_error(errno);
    return std::filesystem::path(resolved.get());
}

std::filesystem::path absolute_path(const std::filesystem::path& path) {
    std::error_code ec;
    std::filesystem::path abs = std::filesystem::absolute(path, ec);
    // If no absolute path can be formed, the given one is normalised and may stay relative.
    // Normalising works on the text alone: "/a/link/../b" becomes "/a/b" wherever the link points.
    return (ec ? path : abs).lexically_normal();
}

std::filesystem::path resolved_path(const std::filesystem::path& path) {
    const std::filesystem::path absolute = absolute_path(path);
    std::filesystem::path existing = absolute;
    std::filesystem::path rest;
    // Moves trailing components into `rest` until what is left resolves, then joins them again.
    // With "/link" pointing to "/data" and nothing below it, "/link/new/f" fails twice, `rest`
    // becomes "new/f" and the result is "/data/new/f". If not even the root resolves, the
    // unresolved absolute path is returned.
    for (;;) {
        if (auto real = canonical_path(existing)) {
            // A component that does not exist yet cannot be "..": the path is normal.
            return rest.empty() ? *real : (*real / rest).lexically_normal();
        }
        if (!existing.has_relative_path()) return absolute;
        rest = rest.empty() ? existing.filename() : existing.filename() / rest;
        existing = existing.parent_path();
    }
}

std::filesystem::path resolved_folder_of(const std::filesystem::path& path) {
    const std::filesystem::path absolute = absolute_path(path);
    // A path ending in a slash, or the root, has no last name to keep apart, so it is resolved
    // whole.
    if (!absolute.has_filename() || !absolute.has_relative_path()) return resolved_path(absolute);
    // Only the parent is resolved, so a link in the last place keeps its own name and is not
    // replaced by its target.
    return resolved_path(absolute.parent_path()) / absolute.filename();
}

}  // namespace vantrel::platform
