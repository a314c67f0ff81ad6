/*
 * Looks through /proc for processes that have one of the given files open, matching by device and
 * inode number, so the name a file was opened under plays no part. Each numeric folder except this
 * process's own gives a pid, whose descriptors are then compared with the list; the smallest index
 * returned is kept. What cannot be read counts as not open, so an empty result does not prove that
 * nobody holds the files.
 */
#include "platform/open_elsewhere.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cstring>
#include <memory>
#include <string>

namespace vantrel::platform {
namespace {

// unique_ptr skips the deleter for null, so a failed opendir needs no closedir.
struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};
using Dir = std::unique_ptr<DIR, DirCloser>;

std::optional<pid_t> pid_named(const char* name) {
    pid_t pid = 0;
    const char* end = name + std::strlen(name);
    auto [stop, error] = std::from_chars(name, end, pid);
    // The whole name must be a positive number: "123" passes, "12a" stops early and "self" does
    // not parse.
    if (error != std::errc() || stop != end || pid <= 0) return std::nullopt;
    return pid;
}

// The first of `files` among the descriptors of process `pid`.
std::optional<size_t> held_by(pid_t pid, std::span<const FileIdentity> files) {
    const std::string folder = "/proc/" + std::to_string(pid) + "/fd";
    // Gone, or not ours to inspect: nothing seen.
    Dir fds(::opendir(folder.c_str()));
    if (!fds) return std::nullopt;
    // Borrowed from the stream, which closes it.
    const int at = ::dirfd(fds.get());
    while (const dirent* entry = ::readdir(fds.get())) {
        if (entry->d_name[0] == '.') continue;
        struct stat st {};
        // Following the descriptor's link reaches the open file itself, even one since renamed or unlinked.
        if (::fstatat(at, entry->d_name, &st, 0) != 0 || !S_ISREG(st.st_mode)) continue;
        for (size_t i = 0; i < files.size(); ++i)
            if (files[i].dev == st.st_dev && files[i].ino == st.st_ino) return i;
    }
    return std::nullopt;
}

}  // namespace

std::optional<size_t> open_in_another_process(std::span<const FileIdentity> files) {
    if (files.empty()) return std::nullopt;
    Dir processes(::opendir("/proc"));
    if (!processes) return std::nullopt;
    const pid_t self = ::getpid();
    std::optional<size_t> first;
    while (const dirent* entry = ::readdir(processes.get())) {
        std::optional<pid_t> pid = pid_named(entry->d_name);
        if (!pid || *pid == self) continue;
        if (auto held = held_by(*pid, files); held && (!first || *held < *first)) first = held;
    }
    return first;
}

}  // namespace vantrel::platform
