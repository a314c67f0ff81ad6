/*
 * Copies with copy_file_range until it reports the end of the source, and changes to a 64 KiB read
 * and write loop when the kernel refuses. Neither route truncates `to`, so bytes it already holds
 * past the copied length stay.
 */
#include "platform/file_copy.h"

#include "platform/fault.h"

#include <unistd.h>

#include <array>
#include <cerrno>

namespace vantrel::platform {
namespace {

Status copy_by_reading(const File& from, File& to, uint64_t offset) {
    std::array<std::byte, 1 << 16> buf;
    for (;;) {
        size_t n = VT_TRY(from.read_at(offset, buf));
        if (n == 0) return {};
        VT_TRY(to.write_all_at(offset, std::span<const std::byte>(buf.data(), n)));
        offset += n;
    }
}

}  // namespace

Status copy_file_contents(const File& from, File& to) {
    if (auto err = injected_fault("write")) return io_error(*err);
    loff_t in = 0;
    loff_t out = 0;
    for (;;) {
        // The kernel advances `in` and `out` by the bytes copied, in equal steps, so the fallback
        // can resume both files at `in` without repeating what is done.
        ssize_t n = ::copy_file_range(from.fd(), &in, to.fd(), &out, size_t{1} << 30, 0);
        if (n > 0) continue;
        if (n == 0) return {};
        if (errno == EINTR) continue;
        // Kernels and file systems that cannot copy between these files.
        if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)
            return copy_by_reading(from, to, static_cast<uint64_t>(in));
        return io_error(errno);
    }
}

}  // namespace vantrel::platform
