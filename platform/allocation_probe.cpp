/*
 * Learns what a file costs on disk in two ways: by writing a throwaway file and reading its block
 * count, or, for tmpfs, by finding the path's mount in /proc/self/mountinfo and reading its huge=
 * option. The two entry points share no state and need no order.
 */
#include "platform/allocation_probe.h"

#include "platform/fs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace vantrel::platform {

namespace {

Result<uint64_t> write_and_measure(int fd, uint64_t size) {
    const std::vector<char> chunk(std::min<uint64_t>(size, 1 << 20), 0x5a);
    // pwrite may take less than asked, so progress follows its return value. With full writes, 2.5
    // MiB goes out as 1, 1 and 0.5 MiB; size 0 skips the loop and measures an empty file.
    for (uint64_t done = 0; done < size;) {
        const ssize_t n = ::pwrite(fd, chunk.data(), std::min<uint64_t>(chunk.size(), size - done), done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return io_error(n < 0 ? errno : EIO);
        done += static_cast<uint64_t>(n);
    }
    // File systems with delayed allocation may assign blocks only at writeback, so st_blocks read
    // before the flush could be too low.
    if (::fsync(fd) != 0) return io_error(errno);
    struct stat st {};
    if (::fstat(fd, &st) != 0) return io_error(errno);
    return static_cast<uint64_t>(st.st_blocks) * 512;
}

}  // namespace

Result<uint64_t> measured_allocation(const std::filesystem::path& folder, uint64_t size) {
    const int fd = ::open(folder.c_str(), O_RDWR | O_TMPFILE | O_CLOEXEC, 0600);
    if (fd < 0) return io_error(errno);
    Result<uint64_t> allocated = write_and_measure(fd, size);
    ::close(fd);
    return allocated;
}

std::optional<uint64_t> tmpfs_huge_page(const std::filesystem::path& path) {
    struct stat st {};
    if (::stat(nearest_existing(path).c_str(), &st) != 0) return std::nullopt;
    const std::string device = std::to_string(major(st.st_dev)) + ":" + std::to_string(minor(st.st_dev));
    std::ifstream mounts("/proc/self/mountinfo");
    // id parent major:minor root point options [tags] - type source super-options
    for (std::string line; std::getline(mounts, line);) {
        std::istringstream fields(line);
        std::string id, parent, numbers;
        fields >> id >> parent >> numbers;
        if (numbers != device) continue;
        // The number of tags varies, so the later fields are located from the separator.
        const size_t dash = line.find(" - ");
        if (dash == std::string::npos) continue;
        std::istringstream after(line.substr(dash + 3));
        std::string type, source, options;
        after >> type >> source >> options;
        if (type != "tmpfs") return std::nullopt;
        // The added commas make the search match whole options, at either end too:
        // "rw,huge=always" becomes ",rw,huge=always,".
        const std::string listed = "," + options + ",";
        if (listed.find(",huge=always,") == std::string::npos && listed.find(",huge=within_size,") == std::string::npos)
            return std::nullopt;
        std::ifstream size_file("/sys/kernel/mm/transparent_hugepage/hpage_pmd_size");
        uint64_t size = 0;
        if (size_file >> size && size > 0) return size;
        return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace vantrel::platform
